// Fonts and text written in code: fonts of square glyphs in each font tag, static text records
// and edit text fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "StyleWriter.h"

namespace peekora_test {

// Two glyphs in em units of 1024 (DefineFont3: 20480), baseline at 0: a block 600 wide and
// 800 high for 'A', a bar 100 wide and 800 high for 'B'; advances 700 and 200, ascent 800.
inline std::vector<Outline> GlyphOutline(int glyph, int32_t unit) {
    const int32_t width = glyph == 0 ? 600 : 100;
    return {Box(0, -800 * unit, width * unit, 0)};
}

// A DefineFont (10), DefineFont2 (48) or DefineFont3 (75) tag's data with the two glyphs (for a
// device font of `name`, glyphs without outlines: the system draws their characters).
inline std::vector<uint8_t> FontData(uint16_t code, uint16_t id, const std::string& name = "Blocks",
                                     bool device = false) {
    const int32_t unit = code == 75 ? 20 : 1;
    std::vector<std::vector<uint8_t>> glyphs;
    for (int g = 0; g < 2; ++g)
        glyphs.push_back(OutlineRecords(device ? std::vector<Outline>{} : GlyphOutline(g, unit), true, false));
    std::vector<uint8_t> data = Id(id);
    const size_t count = glyphs.size();
    if (code == 10) {
        size_t offset = count * 2;
        for (const auto& g : glyphs) {
            Append(data, Id(static_cast<uint16_t>(offset)));
            offset += g.size();
        }
        for (const auto& g : glyphs) Append(data, g);
        return data;
    }
    data.insert(data.end(), {0x80, 0, static_cast<uint8_t>(name.size())});  // a layout follows
    data.insert(data.end(), name.begin(), name.end());
    Append(data, Id(static_cast<uint16_t>(count)));
    size_t offset = (count + 1) * 2;
    for (const auto& g : glyphs) {
        Append(data, Id(static_cast<uint16_t>(offset)));
        offset += g.size();
    }
    Append(data, Id(static_cast<uint16_t>(offset)));  // the code table
    for (const auto& g : glyphs) Append(data, g);
    data.insert(data.end(), {'A', 'B'});
    for (int16_t v : {800, 200, 0, 700, 200}) Append(data, Id(static_cast<uint16_t>(v * unit)));
    for (int g = 0; g < 2; ++g) Append(data, SwfBuilder::Rect(0, (g == 0 ? 600 : 100) * unit, -800 * unit, 0));
    Append(data, Id(0));  // no kerning
    return data;
}

struct Glyph {
    uint8_t index;
    int16_t advance;
};

// A DefineText (11) or DefineText2 (33) tag's data: one record of `glyphs` in font `fontId`,
// `height` twips high, from (x, y).
inline std::vector<uint8_t> TextData(uint16_t code, uint16_t id, uint16_t fontId, SwfColor color, uint16_t height,
                                     int16_t x, int16_t y, const std::vector<Glyph>& glyphs) {
    std::vector<uint8_t> data = Id(id);
    Append(data, SwfBuilder::Rect(0, 2000, 0, 2000));
    Append(data, SwfBuilder::Matrix(0, 0));
    data.insert(data.end(), {8, 16, 0x8F});  // glyph and advance bits; font, colour, x and y follow
    Append(data, Id(fontId));
    data.insert(data.end(), {color.r, color.g, color.b});
    if (code == 33) data.push_back(color.a);
    Append(data, Id(static_cast<uint16_t>(x)));
    Append(data, Id(static_cast<uint16_t>(y)));
    Append(data, Id(height));
    data.push_back(static_cast<uint8_t>(glyphs.size()));
    SwfBits bits;
    for (const Glyph& g : glyphs) {
        bits.Put(g.index, 8);
        bits.PutSigned(g.advance, 16);
    }
    Append(data, bits.Bytes());
    data.push_back(0);
    return data;
}

// A DefineEditText tag's data showing `text` in font `fontId` (0: none) `height` twips high.
struct Field {
    int32_t x0 = 110, y0 = 110, x1 = 1890, y1 = 1090;
    uint16_t fontId = 0;
    uint16_t height = 800;
    SwfColor color{0, 0, 255};
    bool border = false, outlines = false, html = false, wrap = false;
    std::string text;

    std::vector<uint8_t> Data(uint16_t id) const {
        std::vector<uint8_t> data = Id(id);
        Append(data, SwfBuilder::Rect(x0, x1, y0, y1));
        data.push_back(static_cast<uint8_t>(0x80 | (wrap ? 0x60 : 0) | 0x04 | (fontId != 0 ? 0x01 : 0)));
        data.push_back(static_cast<uint8_t>((border ? 0x08 : 0) | (html ? 0x02 : 0) | (outlines ? 0x01 : 0)));
        if (fontId != 0) {
            Append(data, Id(fontId));
            Append(data, Id(height));
        }
        data.insert(data.end(), {color.r, color.g, color.b, color.a});
        data.push_back(0);  // no variable name
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return data;
    }
};

}  // namespace peekora_test
