// Automation basics: length-prefixed strings (BSTR), VARIANT_BOOL, and a class identifier found
// by its ProgID in the registry.
#pragma once

#include "platform/com.h"
#include "platform/unique.h"

using BSTR = wchar_t*;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

extern "C" {
// A BSTR carries its length in bytes in the 4 bytes before its first character and ends with a
// zero. SysAllocString(null) and SysAllocStringLen(null, 0) give an empty string.
PEEKORA_API BSTR SysAllocString(const OLECHAR* text);
PEEKORA_API BSTR SysAllocStringLen(const OLECHAR* text, UINT chars);
PEEKORA_API void SysFreeString(BSTR text);
// Characters, without the terminator; 0 for null.
PEEKORA_API UINT SysStringLen(BSTR text);

// HKCR\<progId>\CLSID's default value; a ProgID without one follows its CurVer once.
// REGDB_E_CLASSNOTREG (CO_E_CLASSSTRING for a malformed identifier) when none is found.
PEEKORA_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
}

constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);

namespace peekora {
namespace detail {
inline void FreeBstr(BSTR text) { SysFreeString(text); }
}  // namespace detail
using UniqueBstr = UniqueHandle<BSTR, detail::FreeBstr>;
}  // namespace peekora
