// Handler lookup through the registry's file associations.
#include "HandlerLookup.h"

#include <vector>

#include "platform/com.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace {

// Pairs a nickname with its class identifier; kHandlers below holds one for each of the three
// families.
struct NamedHandler {
    const wchar_t* name;
    CLSID clsid;
};

// Searched in order by ParseHandlerName and HandlerDisplayName; names match exactly, so "Video"
// finds nothing here.
constexpr NamedHandler kHandlers[] = {
    {L"video", {0x3C582D4E, 0x327E, 0x41FF, {0x9A, 0xA9, 0x01, 0x33, 0xB1, 0xCA, 0x0A, 0xFA}}},
    {L"audio", {0x401B1C1D, 0xC7EB, 0x4534, {0x88, 0x2B, 0x06, 0xCF, 0xAD, 0x46, 0x77, 0x83}}},
    {L"image", {0x6014F354, 0xB251, 0x4926, {0x8F, 0xE9, 0x46, 0x34, 0xE2, 0x47, 0x89, 0xAC}}},
};

// The default value of HKCR\subKey as text, or nothing.
std::optional<std::wstring> ReadDefaultValue(const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    std::optional<std::wstring> text;
    DWORD type = 0, size = 0;
    // The first query asks only for the type and the size in bytes; a value that is not a string,
    // or is larger than 64 KiB, gives nothing.
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size <= 64 * 1024) {
        // One spare wchar_t beyond the stored bytes stays NUL. For "abc" stored with its
        // terminator, size is 8, the buffer holds 5, and bytes allows 8, so value reads "abc\0"
        // and the loop below trims it to "abc".
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        // A value that grew between the two queries no longer fits in bytes, so this read fails
        // and the result stays empty.
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) ==
            ERROR_SUCCESS) {
            std::wstring value(buffer.data(), bytes / sizeof(wchar_t));
            while (!value.empty() && value.back() == L'\0') value.pop_back();  // stored with or without NUL
            text = value;
        }
    }
    // Reached on every path once the key is open, so the key is closed whether or not a value was
    // read.
    RegCloseKey(key);
    return text;
}

std::optional<CLSID> HandlerUnder(const std::wstring& classKey) {
    // The handler's class is the default value of ShellEx\<key name> under the extension or ProgID
    // key.
    auto value = ReadDefaultValue(classKey + L"\\ShellEx\\" + ThumbnailHandlerKeyName());
    CLSID clsid{};
    // Text that does not parse as a class identifier counts as no handler.
    if (!value || FAILED(CLSIDFromString(value->c_str(), &clsid))) return {};
    return clsid;
}

}  // namespace

std::wstring ThumbnailHandlerKeyName() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // A major version below 6 selects the first key name; a failed GetVersionExW selects the
    // second.
    if (GetVersionExW(&version) && version.dwMajorVersion < 6) return L"{BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}";
    return L"{E357FCCD-A995-4576-B01F-234630154E96}";
}

std::optional<CLSID> FindThumbnailHandler(const std::wstring& extension) {
    // "." alone, or text without a leading dot, finds nothing. For ".mp4" the extension's own key
    // is asked first, then the key its default value names.
    if (extension.size() < 2 || extension[0] != L'.') return {};
    if (auto clsid = HandlerUnder(extension)) return clsid;
    auto progId = ReadDefaultValue(extension);
    // An empty default value names no class key, so the lookup stops.
    if (!progId || progId->empty()) return {};
    return HandlerUnder(*progId);
}

std::optional<CLSID> ParseHandlerName(const std::wstring& text) {
    for (const NamedHandler& handler : kHandlers)
        if (text == handler.name) return handler.clsid;
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromString(text.c_str(), &clsid))) return clsid;
    return {};
}

std::wstring HandlerDisplayName(REFCLSID clsid) {
    for (const NamedHandler& handler : kHandlers)
        if (handler.clsid == clsid) return handler.name;
    return peekora::GuidToString(clsid);
}
