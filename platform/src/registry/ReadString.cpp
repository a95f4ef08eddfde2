// Reading a registry string by its stored length, and a number.
#include <algorithm>

#include "platform/registry.h"
#include "platform/unique.h"

namespace peekora {
namespace {

// Larger values are no entry of the system's and are not read.
constexpr DWORD kMaxStringBytes = 64 * 1024;

}  // namespace

// Queries twice: first for the type and byte count only, then into a buffer sized from that count;
// the type is checked again because the value may change between the two calls.
std::optional<std::wstring> ReadRegistryString(HKEY key, LPCWSTR valueName) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size > kMaxStringBytes) return std::nullopt;
    // One character more than stored, so that a value stored without terminator still has one.
    std::wstring text(size / sizeof(WCHAR) + 1, L'\0');
    // The capacity in bytes: a stored size of 6 bytes gives 3 + 1 = 4 characters, so 8 bytes are
    // offered.
    DWORD read = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &read) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // Keeps only the characters actually read; for "ab" stored with its terminator, 6 bytes give
    // "ab\0", and the loop below strips it to "ab".
    text.resize(std::min<size_t>(read / sizeof(WCHAR), text.size()));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::optional<std::wstring> ReadRegistryString(HKEY key, const std::wstring& subKey, LPCWSTR valueName,
                                               REGSAM view) {
    UniqueHKey opened;
    // The view flags select the 32- or 64-bit view of the key; the handle is owned by `opened`.
    if (RegOpenKeyExW(key, subKey.c_str(), 0, KEY_QUERY_VALUE | view, opened.Put()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return ReadRegistryString(opened.Get(), valueName);
}

std::optional<DWORD> ReadRegistryDword(HKEY key, LPCWSTR valueName) {
    DWORD type = REG_NONE, value = 0, size = sizeof value;
    // Only a REG_DWORD of exactly four bytes counts; a longer value does not fit the buffer, so
    // the query fails.
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return std::nullopt;
    }
    return value;
}

std::optional<DWORD> ReadRegistryDword(HKEY key, const std::wstring& subKey, LPCWSTR valueName, REGSAM view) {
    UniqueHKey opened;
    if (RegOpenKeyExW(key, subKey.c_str(), 0, KEY_QUERY_VALUE | view, opened.Put()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return ReadRegistryDword(opened.Get(), valueName);
}

}  // namespace peekora
