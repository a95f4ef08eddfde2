// Registry reads and writes.
#include "RegistryValues.h"

#include "platform/handles.h"

namespace peekora::conf {

// Reads from HKEY_LOCAL_MACHINE; a missing key or value, or data that is not exactly four bytes
// long, gives nullopt.
std::optional<DWORD> ReadDword(const wchar_t* subKey, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // The key is closed before the result is checked, so it is released on every path.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || size != sizeof value) return std::nullopt;
    return value;
}

std::optional<std::wstring> ReadString(const wchar_t* subKey, const wchar_t* name) {
    return peekora::ReadRegistryString(HKEY_LOCAL_MACHINE, subKey, name);
}

// Creates the key when it is missing, in the registry view that `view` picks. Returns the Win32
// code, ERROR_SUCCESS on success.
LONG WriteValue(const wchar_t* subKey, REGSAM view, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | view,
                                  nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    result = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return result;
}

LONG WriteDwordBothViews(const wchar_t* subKey, const wchar_t* name, DWORD value) {
    // The 32-bit view is written first; if that write fails, the 64-bit view is left untouched and
    // that error is returned.
    const LONG twin = WriteValue(subKey, KEY_WOW64_32KEY, name, REG_DWORD, &value, sizeof value);
    if (twin != ERROR_SUCCESS) return twin;
    return WriteValue(subKey, KEY_WOW64_64KEY, name, REG_DWORD, &value, sizeof value);
}

LONG WriteStringNativeCounts(const wchar_t* subKey, const wchar_t* name, const std::wstring& value) {
    // The size is value.size() characters times sizeof(wchar_t) bytes, with no terminating null.
    const DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    // This write's result is ignored, so only the 64-bit view's result reaches the caller.
    WriteValue(subKey, KEY_WOW64_32KEY, name, REG_SZ, value.c_str(), size);
    return WriteValue(subKey, KEY_WOW64_64KEY, name, REG_SZ, value.c_str(), size);
}

}  // namespace peekora::conf
