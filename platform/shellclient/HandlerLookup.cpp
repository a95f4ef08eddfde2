// Handler lookup through the registry's file associations.
#include "shellclient/HandlerLookup.h"

#include "platform/com.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"
#include "platform/unique.h"

namespace peekora {
namespace {

// Codes that say a key or value is not there, as opposed to a registry that cannot be read.
bool IsAbsent(LONG code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_KEY_DELETED;
}

}  // namespace

// The key strings are built once, but the version is asked on every call. A failed GetVersionExW
// counts as version 6 or later.
const wchar_t* ThumbnailHandlerKeyName() {
    static const std::wstring thumbnailProvider = GuidToString(IID_IThumbnailProvider);
    static const std::wstring extractImage = GuidToString(IID_IExtractImage);
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExW(&version) && version.dwMajorVersion < 6) return extractImage.c_str();
    return thumbnailProvider.c_str();
}

HandlerLookup FindThumbnailHandler(const std::wstring& extension) {
    const ShellExLookup lookup = FindShellExHandler(extension, ThumbnailHandlerKeyName());
    HandlerLookup found;
    // The registry error is copied whether or not a handler was found, so a caller checks handler
    // first.
    if (lookup.found) found.handler = lookup.handler;
    found.registryError = lookup.registryError;
    return found;
}

LONG CheckRegistryReadable() {
    UniqueHKey key;
    const LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_QUERY_VALUE, key.Put());
    // A missing CLSID key counts as readable, so only a real read failure, such as
    // ERROR_ACCESS_DENIED, is returned.
    return IsAbsent(rc) ? ERROR_SUCCESS : rc;
}

std::string RegistryErrorText(LONG code) {
    switch (code) {
        case ERROR_BADDB:
        case ERROR_REGISTRY_CORRUPT:
            return "the registry database is damaged";
        case ERROR_CANTOPEN:
            return "the registry database cannot be opened";
        case ERROR_CANTREAD:
            return "the registry database cannot be read";
        case ERROR_ACCESS_DENIED:
            return "access to the registry is denied";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return "out of memory";
        // Codes not listed, ERROR_SUCCESS among them, get this generic text.
        default:
            return "the registry call failed";
    }
}

}  // namespace peekora
