// The registry form of a GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <cstdio>

#include "platform/com.h"

namespace {

// The text length without its terminator. The checks below put the closing brace at index 37, so
// this is 38 characters.
constexpr int kGuidChars = GUID_STRING_CHARS - 1;

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos]; false on any other character.
bool ReadHex(LPCOLESTR text, int pos, int digits, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigit(text[pos + i]);
        if (d < 0) return false;
        // Each digit shifts in four bits: "1A" gives 0x1A, which is 26. Eight digits fill a
        // uint32_t exactly.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

HRESULT ParseGuid(LPCOLESTR text, GUID* guid) {
    if (!guid) return E_POINTER;
    if (!text) return E_INVALIDARG;
    // Check the exact length without reading past a shorter string.
    for (int i = 0; i < kGuidChars; ++i) {
        if (!text[i]) return E_INVALIDARG;
    }
    // A character at index kGuidChars means the text is longer than a GUID, and it is refused.
    if (text[kGuidChars] || text[0] != L'{' || text[kGuidChars - 1] != L'}') return E_INVALIDARG;
    for (int dash : {9, 14, 19, 24}) {
        if (text[dash] != L'-') return E_INVALIDARG;
    }
    GUID g{};
    uint32_t v = 0;
    if (!ReadHex(text, 1, 8, &v)) return E_INVALIDARG;
    g.Data1 = v;
    if (!ReadHex(text, 10, 4, &v)) return E_INVALIDARG;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, 15, 4, &v)) return E_INVALIDARG;
    g.Data3 = static_cast<uint16_t>(v);
    // Each Data4 byte takes two digits: two bytes come before the last dash at 24, and six come
    // after it, ending just before the brace.
    static constexpr int kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, &v)) return E_INVALIDARG;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *guid = g;
    return S_OK;
}

}  // namespace

extern "C" {

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int chars) {
    // A buffer shorter than GUID_STRING_CHARS gets nothing written and 0 back.
    if (!buffer || chars < GUID_STRING_CHARS) return 0;
    swprintf(buffer, static_cast<size_t>(chars), L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
             guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
             guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    // The count includes the terminator.
    return GUID_STRING_CHARS;
}

// Only the registry form is read; program identifiers are not looked up.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    // Hex digits of either case are accepted, though StringFromGUID2 writes upper case.
    return ParseGuid(text, clsid);
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
    return ParseGuid(text, iid);
}

}  // extern "C"

namespace peekora {

std::wstring GuidToString(REFGUID guid) {
    wchar_t buffer[GUID_STRING_CHARS];
    // The buffer is exactly GUID_STRING_CHARS, which StringFromGUID2 accepts, so it is always
    // filled.
    StringFromGUID2(guid, buffer, GUID_STRING_CHARS);
    return buffer;
}

}  // namespace peekora
