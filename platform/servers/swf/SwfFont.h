// Embedded fonts (DefineFont, DefineFont2, DefineFont3): glyph outlines as shapes, the character
// code of each glyph, and the layout a font may carry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "SwfShape.h"

namespace swf {

struct Font {
    // One shape per glyph, with a single solid white fill; the painter colours it.
    std::vector<Shape> glyphs;
    std::vector<uint16_t> codes;                   // per glyph, when the font has a code table
    std::vector<int16_t> advances;                 // per glyph, when the font has a layout
    int16_t ascent = 0, descent = 0, leading = 0;  // in the font's units, when it has a layout
    // Glyph units per em: 1024, or 20480 for DefineFont3.
    double unitsPerEm = 1024;
    std::string name;
    bool bold = false, italic = false;

    // The glyph that draws `code`, or -1.
    int GlyphOf(uint16_t code) const;
    size_t MemoryBytes() const;
};

// The font of a DefineFont (10), DefineFont2 (48) or DefineFont3 (75) tag's data; null when it is
// damaged or beyond the glyph and edge limits.
std::optional<Font> ParseFont(uint16_t code, std::span<const uint8_t> data);

}  // namespace swf
