// Value data encoding: the interface counts strings in wchar_t, the store keeps UTF-16LE.
#include "registry/ValueCodec.h"

#include <cstring>

#include "platform/fileapi.h"
#include "platform/registry.h"

namespace peekora::registry {

// Converts value data between the wchar_t form callers pass and the bytes the store keeps. String
// types go through UTF-16 code units written low byte first, and every other accepted type is
// copied byte for byte. EncodeValue checks the type and size before converting, while DecodeValue
// trusts the stored type and only reshapes strings.
bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

LONG EncodeValue(DWORD type, const BYTE* data, DWORD size, std::string* stored) {
    constexpr DWORD kLastKnownType = REG_QWORD;
    // Anything above REG_QWORD is refused, kDeletedValueType included, so the deletion marker
    // cannot enter through here.
    if (type > kLastKnownType) return ERROR_INVALID_PARAMETER;
    if (size > 0 && !data) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
    if (type == REG_QWORD && size != 8) return ERROR_INVALID_PARAMETER;
    if (IsStringType(type)) {
        // A trailing partial character cannot be text: it is dropped.
        std::wstring text(size / sizeof(wchar_t), L'\0');
        // The copy is skipped when size is under one wchar_t, because data may then be null.
        if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
        const std::u16string units = ToUtf16(text);
        // The output is two bytes per unit, low byte first, whatever the host order: unit 0x00E9
        // is stored as E9 00.
        stored->resize(units.size() * 2);
        for (size_t i = 0; i < units.size(); ++i) {
            (*stored)[2 * i] = static_cast<char>(units[i] & 0xFF);
            (*stored)[2 * i + 1] = static_cast<char>(units[i] >> 8);
        }
        return ERROR_SUCCESS;
    }
    // Numbers are kept little-endian, which is this machine's order.
    stored->assign(reinterpret_cast<const char*>(data), size);
    return ERROR_SUCCESS;
}

std::string DecodeValue(DWORD type, const std::string& stored) {
    if (!IsStringType(type)) return stored;
    // An odd trailing byte is ignored, so 5 stored bytes yield two units.
    std::u16string units(stored.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(stored[2 * i]) |
                                         (static_cast<unsigned char>(stored[2 * i + 1]) << 8));
    }
    const std::wstring text = FromUtf16(units);
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

}  // namespace peekora::registry
