// The default extension's handler key of a handler library, with a backup of the handler it
// replaces; which key depends on the system version.
#include "Registration.h"

#include <optional>
#include <string>

#include "engine/ComServer.h"
#include "engine/Identifiers.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"
#include "platform/unique.h"

namespace {

// Reads a string value of a key below HKEY_CLASSES_ROOT; *keyMissing tells a missing key apart.
std::optional<std::wstring> ReadString(const std::wstring& keyName, const wchar_t* valueName,
                                       bool* keyMissing = nullptr) {
    peekora::UniqueHKey key;
    const LONG error = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, key.Put());
    if (keyMissing != nullptr) *keyMissing = error == ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS) return std::nullopt;
    return peekora::ReadRegistryString(key.Get(), valueName);
}

LONG DeleteValue(const std::wstring& keyName, const wchar_t* valueName) {
    peekora::UniqueHKey key;
    const LONG error = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ | KEY_WRITE, key.Put());
    if (error != ERROR_SUCCESS) return error;
    return RegDeleteValueW(key.Get(), valueName);
}

bool NamesClass(const std::wstring& text, REFCLSID classId) {
    CLSID named;
    return SUCCEEDED(CLSIDFromString(text.c_str(), &named)) && named == classId;
}

// The default extension's handler key, and the value of the extension's key that keeps the
// handler it replaced.
struct ExtensionKeys {
    std::wstring handlerKey;
    const wchar_t* backupValue;
};

ExtensionKeys DefaultExtensionKeys() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    const bool vistaOrLater = GetVersionExW(&version) && version.dwMajorVersion >= 6;
    return {std::wstring(ThisServer().defaultExtension) + L"\\ShellEx\\" +
                (vistaOrLater ? peekora::kThumbnailProviderKey : peekora::kExtractImageKey),
            vistaOrLater ? peekora::kThumbnailProviderBackupValue : peekora::kExtractImageBackupValue};
}

}  // namespace

HRESULT RegisterDefaultExtension() {
    const ServerDescription& server = ThisServer();
    const ExtensionKeys keys = DefaultExtensionKeys();
    // Another program's handler is kept, once, before ours takes its place.
    const std::optional<std::wstring> current = ReadString(keys.handlerKey, nullptr);
    if (current && !current->empty() && !NamesClass(*current, server.classId) &&
        !ReadString(server.defaultExtension, keys.backupValue)) {
        const HRESULT hr = peekora::WriteClassesRootString(server.defaultExtension, keys.backupValue, *current);
        if (FAILED(hr)) return hr;
    }
    const HRESULT hr = peekora::WriteClassesRootString(keys.handlerKey, nullptr, peekora::GuidToString(server.classId));
    if (FAILED(hr)) return hr;

    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

HRESULT UnregisterDefaultExtension() {
    const ServerDescription& server = ThisServer();
    const ExtensionKeys keys = DefaultExtensionKeys();
    bool keyMissing = false;
    const std::optional<std::wstring> current = ReadString(keys.handlerKey, nullptr, &keyMissing);
    if (keyMissing) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // The key belongs to another program now: leave it alone.
    if (!current || !NamesClass(*current, server.classId)) return S_OK;

    const std::optional<std::wstring> backup = ReadString(server.defaultExtension, keys.backupValue);
    if (backup && !backup->empty() && !NamesClass(*backup, server.classId)) {
        const HRESULT hr = peekora::WriteClassesRootString(keys.handlerKey, nullptr, *backup);
        if (FAILED(hr)) return hr;
    } else {
        const LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, keys.handlerKey.c_str());
        if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    }
    if (backup) {
        const LONG error = DeleteValue(server.defaultExtension, keys.backupValue);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(error);
    }
    return S_OK;
}
