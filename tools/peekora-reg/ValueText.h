// Value data as text: type names, the display form of stored data, and data given as text.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace peekora::reg {

// "REG_SZ" <-> REG_SZ; false / "REG_UNKNOWN(n)" for others.
bool TypeFromName(const std::wstring& name, DWORD* type);
std::wstring TypeName(DWORD type);
// The display form: text, 0x-prefixed numbers, upper-case hex bytes, "\0"-joined lists.
std::wstring FormatData(DWORD type, const std::vector<BYTE>& data);
// Value bytes as RegSetValueExW takes them. False with `error` set for malformed text.
bool ParseData(DWORD type, const std::wstring& text, const std::wstring& separator, std::vector<BYTE>* data,
               std::string* error);

}  // namespace peekora::reg
