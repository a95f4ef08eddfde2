// Text characters: static text (DefineText, DefineText2) as runs of glyphs of embedded fonts, and
// edit text fields (DefineEditText) with their initial text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "SwfFile.h"
#include "SwfGeometry.h"

namespace swf {

struct GlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;  // twips
};

// Glyphs of one font, height and colour, from (x, y) in the text's space (twips, y the baseline).
struct TextRun {
    uint16_t fontId = 0;
    uint16_t height = 0;
    Rgba color;
    int32_t x = 0, y = 0;
    std::vector<GlyphEntry> glyphs;
};

struct StaticText {
    Rect bounds;
    Matrix matrix;
    std::vector<TextRun> runs;
};

// The runs of a DefineText (11) or DefineText2 (33) tag's data; null when it is damaged or has
// more than kMaxTextGlyphs glyphs.
std::optional<StaticText> ParseStaticText(uint16_t code, std::span<const uint8_t> data);

struct EditText {
    Rect bounds;
    bool hasFont = false;
    uint16_t fontId = 0;
    uint16_t height = 240;  // twips
    Rgba color{0, 0, 0, 255};
    bool wordWrap = false, multiline = false, password = false, border = false, html = false, useOutlines = false;
    uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
    std::string text;  // UTF-8, the markup taken out of HTML text
};

// The field of a DefineEditText (37) tag's data; null when it is damaged.
std::optional<EditText> ParseEditText(std::span<const uint8_t> data);

// The text of HTML markup: tags taken out (a line break for <br> and the end of <p> and <li>),
// the five named entities and numeric ones turned into their characters.
std::string HtmlText(std::string_view html);

// UTF-8 as code points (a damaged sequence gives U+FFFD), at most `limit` of them.
std::u32string DecodeUtf8(std::string_view text, size_t limit);

}  // namespace swf
