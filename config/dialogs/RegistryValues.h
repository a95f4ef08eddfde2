// The tool's registry reads and writes below HKEY_LOCAL_MACHINE. Values are read from the native
// view. Writes go to the 32-bit view first (where the 32-bit handlers read) and then to the native
// view; each call reports the platform's result code.
#pragma once

#include <optional>
#include <string>

#include "platform/registry.h"

namespace peekora::conf {

// A REG_DWORD (any 4-byte value) of `subKey`; absent when it cannot be read.
std::optional<DWORD> ReadDword(const wchar_t* subKey, const wchar_t* name);
// A string of `subKey` by its stored length; absent when it cannot be read.
std::optional<std::wstring> ReadString(const wchar_t* subKey, const wchar_t* name);

// A number that counts as written only when both views took it: the first failure is returned.
LONG WriteDwordBothViews(const wchar_t* subKey, const wchar_t* name, DWORD value);
// A string written to the 32-bit view (its failure ignored) and then the native view, whose result
// is returned. Stored without a terminator.
LONG WriteStringNativeCounts(const wchar_t* subKey, const wchar_t* name, const std::wstring& value);

}  // namespace peekora::conf
