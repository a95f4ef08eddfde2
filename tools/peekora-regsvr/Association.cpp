// Writing the handler keys of an extension, keeping what was there before the first association.
#include "Association.h"

#include <optional>

#include "engine/FileTypes.h"
#include "engine/Identifiers.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/unique.h"

namespace peekora::regsvr {
namespace {

// Writes the text's characters without a terminating NUL.
LONG WriteString(HKEY key, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

// Only asks whether the value exists; no data is read.
bool HasValue(HKEY key, const wchar_t* name) {
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace

// Creates HKCR\<extension> if needed, records the earlier handlers once, then points both ShellEx
// handler keys at the GUID string of handler.
LONG AssociateExtension(const std::wstring& extension, REFCLSID handler) {
    const std::wstring ours = GuidToString(handler);
    UniqueHKey extensionKey;
    if (LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, extension.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, extensionKey.Put(), nullptr);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    // Each slot pairs a handler subkey under ShellEx with the value on the extension key that
    // keeps its earlier handler.
    const struct {
        const wchar_t* key;
        const wchar_t* backup;
    } slots[] = {{kExtractImageKey, kExtractImageBackupValue},
                 {kThumbnailProviderKey, kThumbnailProviderBackupValue}};

    // Backups describe the state before the first association: never overwritten, and a
    // handler key that already names this handler is nothing to keep.
    if (!HasValue(extensionKey.Get(), kExtractImageBackupValue) &&
        !HasValue(extensionKey.Get(), kThumbnailProviderBackupValue)) {
        // If either backup already exists the whole step is skipped; a slot with no earlier
        // handler gets no backup value.
        for (const auto& slot : slots) {
            const std::optional<std::wstring> before =
                ReadRegistryString(extensionKey.Get(), std::wstring(L"ShellEx\\") + slot.key, nullptr);
            if (!before || *before == ours) continue;
            // Backups are written before the handler keys are overwritten, so a failure here
            // returns with the earlier handlers still in place.
            if (LONG rc = WriteString(extensionKey.Get(), slot.backup, *before); rc != ERROR_SUCCESS) return rc;
        }
    }
    for (const auto& slot : slots) {
        UniqueHKey handlerKey;
        const std::wstring path = std::wstring(L"ShellEx\\") + slot.key;
        if (LONG rc = RegCreateKeyExW(extensionKey.Get(), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, handlerKey.Put(), nullptr);
            rc != ERROR_SUCCESS) {
            return rc;
        }
        // A null value name writes the handler key's default value.
        if (LONG rc = WriteString(handlerKey.Get(), nullptr, ours); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

// Walks kFileTypes keeping only this family's entries; a failed extension is recorded and the walk
// goes on with the next.
void AssociateFamily(const std::wstring& family, REFCLSID handler, std::vector<std::wstring>* failed) {
    for (const FileType& type : kFileTypes) {
        if (family != type.family) continue;
        if (AssociateExtension(type.extension, handler) != ERROR_SUCCESS) failed->push_back(type.extension);
    }
}

}  // namespace peekora::regsvr
