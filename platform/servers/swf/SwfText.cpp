// Text records: a flag byte (bit 7 set; font, colour, y and x offsets follow as bits 3 to 0 say),
// then a glyph count and the glyphs as index and advance bit fields; a zero byte ends them. The
// font, colour and height go on from record to record, and so does the pen.
#include "SwfText.h"

#include <cctype>
#include <cstdlib>

#include "SwfLimits.h"

namespace swf {

std::optional<StaticText> ParseStaticText(uint16_t code, std::span<const uint8_t> data) {
    BitReader bits(data);
    StaticText text;
    bits.U16();  // the character id
    text.bounds = ReadRect(bits);
    text.matrix = ReadMatrix(bits);
    // Glyph indices and advances are bit fields of these widths; more than 32 bits cannot be read
    // into the entry.
    const int glyphBits = bits.U8(), advanceBits = bits.U8();
    if (glyphBits > 32 || advanceBits > 32) return std::nullopt;
    TextRun state;
    size_t glyphs = 0;
    while (true) {
        const uint8_t flags = bits.U8();
        // Running out before the zero end byte yields no text, not partial runs.
        if (bits.Failed()) return std::nullopt;
        if (flags == 0) return text;
        // Each record starts from the font, colour, height and pen left by the one before.
        TextRun run = state;
        run.glyphs.clear();
        if (flags & 0x08) run.fontId = bits.U16();
        if (flags & 0x04) run.color = code == 33 ? ReadRgba(bits) : ReadRgb(bits);
        if (flags & 0x01) run.x = bits.S16();
        if (flags & 0x02) run.y = bits.S16();
        // The height follows the offsets but belongs with the font flag.
        if (flags & 0x08) run.height = bits.U16();
        const uint8_t count = bits.U8();
        // The count is a byte, so a record has at most 255 glyphs; the limit applies to the total
        // over all records.
        glyphs += count;
        if (glyphs > kMaxTextGlyphs) return std::nullopt;
        // The pen moves by each advance; e.g. x 100 with advances 200 and 150 leaves the next
        // record at 450.
        int32_t x = run.x;
        for (int i = 0; i < count; ++i) {
            GlyphEntry entry;
            entry.index = bits.Bits(glyphBits);
            entry.advance = bits.SignedBits(advanceBits);
            x += entry.advance;
            run.glyphs.push_back(entry);
        }
        // The glyph fields are bit-packed, and the next record starts on a byte.
        bits.Align();
        if (bits.Failed()) return std::nullopt;
        state = run;
        state.x = x;
        text.runs.push_back(std::move(run));
    }
}

std::optional<EditText> ParseEditText(std::span<const uint8_t> data) {
    BitReader bits(data);
    EditText field;
    bits.U16();  // the character id
    field.bounds = ReadRect(bits);
    // Flag bits left unread here are skipped.
    const uint8_t first = bits.U8(), second = bits.U8();
    const bool hasText = first & 0x80;
    field.wordWrap = first & 0x40;
    field.multiline = first & 0x20;
    field.password = first & 0x10;
    const bool hasColor = first & 0x04, hasMaxLength = first & 0x02;
    field.hasFont = first & 0x01;
    const bool hasFontClass = second & 0x80, hasLayout = second & 0x20;
    field.border = second & 0x08;
    field.html = second & 0x02;
    field.useOutlines = second & 0x01;
    if (field.hasFont) field.fontId = bits.U16();
    // The font class name is skipped, but it still brings a height.
    if (hasFontClass) bits.String();
    if (field.hasFont || hasFontClass) field.height = bits.U16();
    // The colour is always RGBA here, unlike static text.
    if (hasColor) field.color = ReadRgba(bits);
    if (hasMaxLength) bits.U16();
    if (hasLayout) {
        field.align = bits.U8();
        field.leftMargin = bits.U16();
        field.rightMargin = bits.U16();
        field.indent = bits.U16();
        field.leading = bits.S16();
    }
    bits.String();  // the variable name
    if (hasText) field.text = std::string(bits.String());
    if (bits.Failed()) return std::nullopt;
    // The markup is removed only after the whole tag has been read.
    if (field.html) field.text = HtmlText(field.text);
    return field;
}

namespace {

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character an entity (without its & and ;) names, or 0.
uint32_t Entity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    if (name == "nbsp") return 0xA0;
    // "#" then decimal digits, or "#x"/"#X" then hex; e.g. "#x41" gives 65, while "#0" or "#12a"
    // give 0.
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits(name.substr(hex ? 2 : 1));
        char* end = nullptr;
        const unsigned long value = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        if (!digits.empty() && *end == '\0' && value > 0 && value < 0x110000) return static_cast<uint32_t>(value);
    }
    return 0;
}

}  // namespace

std::string HtmlText(std::string_view html) {
    std::string out;
    for (size_t at = 0; at < html.size();) {
        if (html[at] == '<') {
            const size_t end = html.find('>', at);
            // A "<" with no closing ">" drops the rest of the text.
            if (end == std::string_view::npos) break;
            std::string tag;
            for (char c : html.substr(at + 1, end - at - 1))
                tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // A prefix test, so "br", "br/" and "br /" all break the line.
            if (tag.rfind("br", 0) == 0 || tag == "/p" || tag == "/li") out += '\n';
            at = end + 1;
        } else if (html[at] == '&') {
            const size_t end = html.find(';', at);
            const uint32_t c =
                end != std::string_view::npos && end - at < 12 ? Entity(html.substr(at + 1, end - at - 1)) : 0;
            if (c != 0) {
                AppendUtf8(out, c);
                at = end + 1;
            } else {
                out += html[at++];
            }
        } else {
            out += html[at++];
        }
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // Trailing line breaks were trimmed, so "<p>a</p>" gives "a".
    return out;
}

std::u32string DecodeUtf8(std::string_view text, size_t limit) {
    std::u32string out;
    for (size_t at = 0; at < text.size() && out.size() < limit;) {
        const uint8_t lead = static_cast<uint8_t>(text[at]);
        // The lead byte gives the length: 110xxxxx two, 1110xxxx three, 11110xxx four; a
        // continuation byte or anything higher gives 0.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || at + length > text.size()) {
            out += U'\uFFFD';
            ++at;
            continue;
        }
        // The mask keeps the lead's payload bits; e.g. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 =
        // 0xE9.
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int i = 1; i < length; ++i) {
            const uint8_t next = static_cast<uint8_t>(text[at + i]);
            valid = valid && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        out += valid ? static_cast<char32_t>(c) : U'\uFFFD';
        // After a bad continuation byte only the lead is skipped, so the next byte is read again
        // as a possible lead.
        at += valid ? length : 1;
    }
    return out;
}

}  // namespace swf
