// Self-registration written from a table of keys and values, and the default extension's
// handler key with a backup of the handler it replaces.
#include "Registration.h"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "RegistryKey.h"
#include "engine/ComServer.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"

namespace {

// Key names are formatted into buffers of this many characters.
constexpr size_t kKeyNameChars = 260;
// Linux paths may be longer than the platform's 260 characters.
constexpr DWORD kModulePathChars = 4096;

constexpr const wchar_t* kThumbnailProviderKey = L"{E357FCCD-A995-4576-B01F-234630154E96}";
constexpr const wchar_t* kExtractImageKey = L"{BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}";

enum class ValueSource { Description, LibraryPath, Apartment };

struct RegistryEntry {
    const wchar_t* keyFormat;  // "%ls" is the class identifier
    const wchar_t* valueName;  // null: the default value
    ValueSource value;
};

const RegistryEntry kClassEntries[] = {
    {L"CLSID\\%ls", nullptr, ValueSource::Description},
    {L"CLSID\\%ls\\InprocServer32", nullptr, ValueSource::LibraryPath},
    {L"CLSID\\%ls\\InprocServer32", L"ThreadingModel", ValueSource::Apartment},
};

HRESULT FromWin32(LONG error) {
    return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_INVALID_PARAMETER);
}

// The library's own path; a path that fills the whole buffer may have been cut and fails.
HRESULT ModulePath(HMODULE module, std::wstring* path) {
    std::vector<wchar_t> buffer(kModulePathChars);
    SetLastError(0);
    const DWORD length = GetModuleFileNameW(module, buffer.data(), kModulePathChars);
    if (length == 0) return HRESULT_FROM_WIN32(GetLastError() != 0 ? GetLastError() : ERROR_MOD_NOT_FOUND);
    if (length >= kModulePathChars) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    path->assign(buffer.data(), length);
    return S_OK;
}

HRESULT FormatKey(const wchar_t* format, const wchar_t* argument, std::wstring* name) {
    wchar_t buffer[kKeyNameChars];
    const int written = std::swprintf(buffer, kKeyNameChars, format, argument);
    if (written < 0 || static_cast<size_t>(written) >= kKeyNameChars) {
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    name->assign(buffer, static_cast<size_t>(written));
    return S_OK;
}

// Creates or opens the key below HKEY_CLASSES_ROOT and writes a REG_SZ without its terminator.
HRESULT WriteString(const std::wstring& keyName, const wchar_t* valueName, const std::wstring& text) {
    RegistryKey key;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, key.Slot(), nullptr);
    if (error != ERROR_SUCCESS) return FromWin32(error);
    error = RegSetValueExW(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() * sizeof(WCHAR)));
    return error == ERROR_SUCCESS ? S_OK : FromWin32(error);
}

// Reads a string value of a key below HKEY_CLASSES_ROOT; *keyMissing tells a missing key apart.
std::optional<std::wstring> ReadString(const std::wstring& keyName, const wchar_t* valueName,
                                       bool* keyMissing = nullptr) {
    RegistryKey key;
    const LONG error = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, key.Slot());
    if (keyMissing != nullptr) *keyMissing = error == ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS) return std::nullopt;
    return ReadRegistryString(key.Get(), valueName);
}

LONG DeleteValue(const std::wstring& keyName, const wchar_t* valueName) {
    RegistryKey key;
    const LONG error = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ | KEY_WRITE, key.Slot());
    if (error != ERROR_SUCCESS) return error;
    return RegDeleteValueW(key.Get(), valueName);
}

bool NamesClass(const std::wstring& text, REFCLSID classId) {
    CLSID named;
    return SUCCEEDED(CLSIDFromString(text.c_str(), &named)) && named == classId;
}

// The default extension's handler key, and the value of the extension's key that keeps the
// handler it replaced; which handler key depends on the system version.
struct ExtensionKeys {
    std::wstring handlerKey;
    const wchar_t* backupValue;
};

HRESULT DefaultExtensionKeys(ExtensionKeys* keys) {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    const bool vistaOrLater = GetVersionExW(&version) && version.dwMajorVersion >= 6;
    std::wstring format = L"%ls\\ShellEx\\";
    format += vistaOrLater ? kThumbnailProviderKey : kExtractImageKey;
    keys->backupValue = vistaOrLater ? L"IThumbnailProvider.bak" : L"IExtractImage.bak";
    return FormatKey(format.c_str(), ThisServer().defaultExtension, &keys->handlerKey);
}

std::wstring ValueText(ValueSource source, const std::wstring& libraryPath) {
    switch (source) {
        case ValueSource::Description:
            return ThisServer().description;
        case ValueSource::LibraryPath:
            return libraryPath;
        case ValueSource::Apartment:
            return L"Apartment";
    }
    return std::wstring();
}

}  // namespace

HRESULT RegisterServer(HMODULE module) {
    std::wstring libraryPath;
    HRESULT hr = ModulePath(module, &libraryPath);
    if (FAILED(hr)) return hr;
    const ServerDescription& server = ThisServer();
    const std::wstring classId = peekora::GuidToString(server.classId);

    for (const RegistryEntry& entry : kClassEntries) {
        std::wstring keyName;
        hr = FormatKey(entry.keyFormat, classId.c_str(), &keyName);
        if (SUCCEEDED(hr)) hr = WriteString(keyName, entry.valueName, ValueText(entry.value, libraryPath));
        if (FAILED(hr)) return hr;
    }

    ExtensionKeys keys;
    hr = DefaultExtensionKeys(&keys);
    if (FAILED(hr)) return hr;
    // Another program's handler is kept, once, before ours takes its place.
    const std::optional<std::wstring> current = ReadString(keys.handlerKey, nullptr);
    if (current && !current->empty() && !NamesClass(*current, server.classId) &&
        !ReadString(server.defaultExtension, keys.backupValue)) {
        hr = WriteString(server.defaultExtension, keys.backupValue, *current);
        if (FAILED(hr)) return hr;
    }
    hr = WriteString(keys.handlerKey, nullptr, classId);
    if (FAILED(hr)) return hr;

    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

HRESULT UnregisterServer(HMODULE module) {
    std::wstring libraryPath;
    HRESULT hr = ModulePath(module, &libraryPath);
    if (FAILED(hr)) return hr;
    const ServerDescription& server = ThisServer();

    std::wstring classKey;
    hr = FormatKey(L"CLSID\\%ls", peekora::GuidToString(server.classId).c_str(), &classKey);
    if (FAILED(hr)) return hr;
    LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey.c_str());
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);

    ExtensionKeys keys;
    hr = DefaultExtensionKeys(&keys);
    if (FAILED(hr)) return hr;
    bool keyMissing = false;
    const std::optional<std::wstring> current = ReadString(keys.handlerKey, nullptr, &keyMissing);
    if (keyMissing) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // The key belongs to another program now: leave it alone.
    if (!current || !NamesClass(*current, server.classId)) return S_OK;

    const std::optional<std::wstring> backup = ReadString(server.defaultExtension, keys.backupValue);
    if (backup && !backup->empty() && !NamesClass(*backup, server.classId)) {
        hr = WriteString(keys.handlerKey, nullptr, *backup);
        if (FAILED(hr)) return hr;
    } else {
        error = RegDeleteTreeW(HKEY_CLASSES_ROOT, keys.handlerKey.c_str());
        if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    }
    if (backup) {
        error = DeleteValue(server.defaultExtension, keys.backupValue);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(error);
    }
    return S_OK;
}
