// What an extension or a ProgID may look like before it names a registry key, and how extensions
// are compared: without regard to ASCII letter case, whole entries only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace peekora::conf {

// "." followed by 1 to 32 characters, none of them a path separator, ";", a wildcard, a control
// character or a space.
bool IsValidExtension(std::wstring_view extension);
// At most 255 characters, no control characters, no separator at either end ("Applications\x.exe"
// is a ProgID).
bool IsValidProgId(std::wstring_view progId);
// Equal apart from ASCII letter case.
bool SameExtension(std::wstring_view a, std::wstring_view b);
bool ContainsExtension(const std::vector<std::wstring>& list, std::wstring_view extension);
// User input to an extension: surrounding spaces dropped, a leading dot added when missing.
std::wstring NormalizeExtension(std::wstring_view text);

}  // namespace peekora::conf
