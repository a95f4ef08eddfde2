// Registry operations by key path, each answering an HRESULT: S_OK, or the registry's error code
// as 0x8007xxxx ("not found" is 0x80070002). Strings are read by their stored length (up to the
// first NUL) and written without a terminator.
#pragma once

#include <string>

#include "platform/registry.h"

namespace peekora::keys {

HRESULT ReadString(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring* text, REGSAM view = 0);
// Creates the key when needed.
HRESULT WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text,
                    REGSAM view = 0);
HRESULT ReadDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD* value, REGSAM view = 0);
HRESULT WriteDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value, REGSAM view = 0);
// The key with everything below it.
HRESULT DeleteTree(HKEY root, const std::wstring& key);
HRESULT DeleteValue(HKEY root, const std::wstring& key, const wchar_t* name);
// The key only when it has neither subkeys nor values; S_FALSE when it is kept.
HRESULT DeleteEmptyKey(HKEY root, const std::wstring& key);

}  // namespace peekora::keys
