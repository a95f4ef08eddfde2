// Conversions between wide text (wchar_t, one code point per unit), UTF-8 and UTF-16.
// Linux file names are bytes, not always UTF-8, and must reach the file system unchanged. So UTF-8
// decoding turns each byte that is not part of a valid sequence into the lone surrogate
// U+DC80..U+DCFF (0xDC00 + byte), and UTF-8 encoding turns such a code point back into its byte:
// any byte string survives bytes -> wide -> bytes. UTF-16 has no room for this: lone surrogates
// (and values past U+10FFFF) become U+FFFD there, so stored UTF-16 is always valid.
#include <type_traits>

#include "platform/fileapi.h"

namespace peekora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEscapeBase = 0xDC00;  // + an undecodable byte (0x80..0xFF)

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool IsByteEscape(char32_t c) {
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

wchar_t EscapeByte(unsigned char byte) {
    return static_cast<wchar_t>(kEscapeBase + byte);
}

char32_t Sanitise(wchar_t w) {
    auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w));
    return (c > 0x10FFFF || IsSurrogate(c)) ? kReplacement : c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string WideToUtf8(const wchar_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
        if (IsByteEscape(c)) {
            out.push_back(static_cast<char>(c - kEscapeBase));
        } else {
            AppendUtf8(out, Sanitise(text[i]));
        }
    }
    return out;
}

}  // namespace

std::string ToUtf8(const std::wstring& text) {
    return WideToUtf8(text.data(), text.size());
}

std::string ToUtf8(LPCWSTR text) {
    return text ? WideToUtf8(text, wcslen(text)) : std::string();
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        size_t extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        } else {
            out.push_back(EscapeByte(lead));
            ++i;
            continue;
        }
        size_t taken = 1;
        bool ok = true;
        for (; taken <= extra; ++taken) {
            if (i + taken >= n || (s[i + taken] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[i + taken] & 0x3F);
        }
        // In a broken sequence only the lead byte is escaped; scanning resumes at the byte after
        // it, so every byte is either part of a valid sequence or escaped on its own.
        if (!ok || c < minimum || c > 0x10FFFF || IsSurrogate(c)) {
            out.push_back(EscapeByte(lead));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += taken;
    }
    return out;
}

std::u16string ToUtf16(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = Sanitise(w);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::wstring FromUtf16(const std::u16string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsSurrogate(c)) {
            c = kReplacement;
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

}  // namespace peekora
