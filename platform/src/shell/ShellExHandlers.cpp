// The handler of an extension that the shell finds through the registry's file associations.
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/unique.h"

namespace peekora {
namespace {

// Codes that say a key or value is not there, as opposed to a registry that cannot be read.
bool IsAbsent(LONG code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_KEY_DELETED;
}

// The default value of HKCR\subKey when it is a string. ERROR_SUCCESS, with or without a value,
// unless the registry could not be read.
LONG ReadDefaultString(const std::wstring& subKey, std::optional<std::wstring>* value) {
    value->reset();
    UniqueHKey key;
    LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Put());
    if (rc == ERROR_SUCCESS) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        rc = RegQueryValueExW(key.Get(), nullptr, nullptr, &type, nullptr, &size);
        if (rc == ERROR_SUCCESS) *value = ReadRegistryString(key.Get(), nullptr);
    }
    return IsAbsent(rc) ? ERROR_SUCCESS : rc;
}

LONG HandlerUnder(const std::wstring& classKey, const wchar_t* handlerKey, ShellExLookup* found) {
    std::optional<std::wstring> value;
    const LONG rc = ReadDefaultString(classKey + L"\\ShellEx\\" + handlerKey, &value);
    if (value && SUCCEEDED(CLSIDFromString(value->c_str(), &found->handler))) found->found = true;
    return rc;
}

}  // namespace

ShellExLookup FindShellExHandler(const std::wstring& extension, const wchar_t* key) {
    ShellExLookup found;
    if (extension.size() < 2 || extension[0] != L'.' || !key) return found;
    found.registryError = HandlerUnder(extension, key, &found);
    if (found.found || found.registryError != ERROR_SUCCESS) return found;
    std::optional<std::wstring> progId;
    found.registryError = ReadDefaultString(extension, &progId);
    if (!progId || progId->empty()) return found;
    found.registryError = HandlerUnder(*progId, key, &found);
    return found;
}

}  // namespace peekora
