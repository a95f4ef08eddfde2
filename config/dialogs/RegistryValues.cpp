// Registry reads and writes.
#include "RegistryValues.h"

#include "handlerkeys/RegistryHelpers.h"
#include "platform/unique.h"

namespace peekora::conf {

namespace {

// The registry's error code behind an HRESULT of the registry helpers.
LONG ErrorOf(HRESULT hr) {
    // A failed HRESULT made from a Win32 error carries that error in its low 16 bits, so masking
    // recovers codes such as ERROR_ACCESS_DENIED; any success maps to ERROR_SUCCESS.
    return SUCCEEDED(hr) ? ERROR_SUCCESS : static_cast<LONG>(hr & 0xFFFF);
}

}  // namespace

std::optional<DWORD> ReadDword(const wchar_t* subKey, const wchar_t* name) {
    return peekora::ReadRegistryDword(HKEY_LOCAL_MACHINE, subKey, name);
}

std::optional<std::wstring> ReadString(const wchar_t* subKey, const wchar_t* name) {
    return peekora::ReadRegistryString(HKEY_LOCAL_MACHINE, subKey, name);
}

LONG WriteDwordBothViews(const wchar_t* subKey, const wchar_t* name, DWORD value) {
    const LONG twin = ErrorOf(keys::WriteDword(HKEY_LOCAL_MACHINE, subKey, name, value, KEY_WOW64_32KEY));
    // When the 32-bit write fails, the native view is not written at all.
    if (twin != ERROR_SUCCESS) return twin;
    return ErrorOf(keys::WriteDword(HKEY_LOCAL_MACHINE, subKey, name, value, KEY_WOW64_64KEY));
}

LONG WriteStringNativeCounts(const wchar_t* subKey, const wchar_t* name, const std::wstring& value) {
    // The 32-bit write's result is discarded; only the native write decides the return value.
    keys::WriteString(HKEY_LOCAL_MACHINE, subKey, name, value, KEY_WOW64_32KEY);
    return ErrorOf(keys::WriteString(HKEY_LOCAL_MACHINE, subKey, name, value, KEY_WOW64_64KEY));
}

}  // namespace peekora::conf
