// Conversion between value data at the interface (wide text, native numbers) and stored bytes
// (strings as UTF-16LE, numbers little-endian).
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace peekora::registry {

bool IsStringType(DWORD type);
// ERROR_INVALID_PARAMETER for an unknown type or a number of the wrong size.
LONG EncodeValue(DWORD type, const BYTE* data, DWORD size, std::string* stored);
// The bytes a reader receives for a stored value.
std::string DecodeValue(DWORD type, const std::string& stored);

}  // namespace peekora::registry
