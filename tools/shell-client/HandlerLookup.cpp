// Handler lookup through the registry's file associations.
#include "shellclient/HandlerLookup.h"

#include "engine/Identifiers.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace peekora {
namespace {

std::optional<CLSID> HandlerUnder(const std::wstring& classKey) {
    const auto value =
        ReadRegistryString(HKEY_CLASSES_ROOT, classKey + L"\\ShellEx\\" + ThumbnailHandlerKeyName(), nullptr);
    CLSID clsid{};
    if (!value || FAILED(CLSIDFromString(value->c_str(), &clsid))) return {};
    return clsid;
}

}  // namespace

const wchar_t* ThumbnailHandlerKeyName() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // A failed version query falls through to the IThumbnailProvider key, as do versions 6 and
    // later.
    if (GetVersionExW(&version) && version.dwMajorVersion < 6) return kExtractImageKey;
    return kThumbnailProviderKey;
}

std::optional<CLSID> FindThumbnailHandler(const std::wstring& extension) {
    // Rejects "" and "." as well as names without a leading dot; the key under the extension
    // itself wins over its ProgID's.
    if (extension.size() < 2 || extension[0] != L'.') return {};
    if (auto clsid = HandlerUnder(extension)) return clsid;
    const auto progId = ReadRegistryString(HKEY_CLASSES_ROOT, extension, nullptr);
    // An empty default value names no ProgID, so the lookup stops rather than asking a key
    // directly under HKCR.
    if (!progId || progId->empty()) return {};
    return HandlerUnder(*progId);
}

std::optional<CLSID> ParseHandlerName(const std::wstring& text) {
    // Family names are compared exactly and before any parsing, so "Video" falls to
    // CLSIDFromString and fails.
    for (const HandlerIdentity& handler : kHandlers)
        if (text == handler.family) return handler.classId;
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromString(text.c_str(), &clsid))) return clsid;
    return {};
}

std::wstring HandlerDisplayName(REFCLSID clsid) {
    for (const HandlerIdentity& handler : kHandlers)
        if (handler.classId == clsid) return handler.family;
    return GuidToString(clsid);
}

}  // namespace peekora
