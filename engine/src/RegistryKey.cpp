// Reading a registry string by its stored length.
#include "RegistryKey.h"

#include <algorithm>

namespace {

// Larger values are no entry of ours and are not read.
constexpr DWORD kMaxStringBytes = 64 * 1024;

}  // namespace

std::optional<std::wstring> ReadRegistryString(HKEY key, const wchar_t* valueName) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size > kMaxStringBytes) return std::nullopt;
    std::wstring text(size / sizeof(WCHAR) + 1, L'\0');
    DWORD read = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &read) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(std::min<size_t>(read / sizeof(WCHAR), text.size()));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}
