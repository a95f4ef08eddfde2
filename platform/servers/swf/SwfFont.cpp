// Font tags. Glyph offsets count from the start of the offset table and are checked against the
// tag; each glyph is a SHAPE without style lists whose fill style 1 is the text's colour. The
// glyphs of one font share the shape limits (kMaxFontGlyphs, kMaxShapeEdges over all of them).
#include "SwfFont.h"

#include <algorithm>

#include "SwfLimits.h"
#include "SwfShapeRecords.h"

namespace swf {
namespace {

// A glyph's outline: fill style 1 on either side of its edges.
std::optional<Shape> ParseGlyph(std::span<const uint8_t> data, size_t edgeBudget) {
    BitReader bits(data);
    Shape glyph;
    glyph.fills.resize(1);
    glyph.fills[0].color = Rgba{255, 255, 255, 255};
    glyph.fillEdges.resize(1);
    ShapeRecordReader records(bits);
    StylePen pen;
    while (true) {
        switch (records.Next()) {
            case ShapeRecordReader::Record::End:
                if (records.Failed()) return std::nullopt;
                return glyph;
            case ShapeRecordReader::Record::Change:
                if (records.Change().newStyles) return std::nullopt;
                pen.Apply(records.Change(), glyph);
                break;
            case ShapeRecordReader::Record::Edge:
                if (glyph.edgeCount >= edgeBudget) return std::nullopt;
                pen.AddEdge(glyph, records.LastEdge());
                break;
        }
    }
}

// The glyphs at the given offsets (from `table`); each ends where the next begins, the last at
// `end`.
bool ReadGlyphs(std::span<const uint8_t> table, const std::vector<size_t>& offsets, size_t end, Font& font) {
    size_t edges = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const size_t from = offsets[i], to = i + 1 < offsets.size() ? offsets[i + 1] : end;
        if (from > to || to > table.size()) return false;
        std::optional<Shape> glyph = ParseGlyph(table.subspan(from, to - from), kMaxShapeEdges - edges);
        if (!glyph) return false;
        edges += glyph->edgeCount;
        font.glyphs.push_back(std::move(*glyph));
    }
    return true;
}

std::optional<Font> ParseFont1(std::span<const uint8_t> data) {
    Font font;
    if (data.size() < 4) return std::nullopt;
    const std::span<const uint8_t> table = data.subspan(2);
    BitReader bits(table);
    const size_t count = bits.U16() / 2;
    if (count > kMaxFontGlyphs || count * 2 > table.size()) return std::nullopt;
    std::vector<size_t> offsets = {count * 2};
    for (size_t i = 1; i < count; ++i) offsets.push_back(bits.U16());
    if (count == 0) return font;
    if (bits.Failed() || !ReadGlyphs(table, offsets, table.size(), font)) return std::nullopt;
    return font;
}

std::optional<Font> ParseFont2(uint16_t code, std::span<const uint8_t> data) {
    Font font;
    if (code == 75) font.unitsPerEm = 20480;
    BitReader bits(data);
    bits.U16();  // the font's id
    const uint8_t flags = bits.U8();
    const bool hasLayout = flags & 0x80, wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
    font.italic = flags & 0x02;
    font.bold = flags & 0x01;
    bits.U8();  // language
    const uint8_t nameLength = bits.U8();
    const std::span<const uint8_t> rest = bits.Rest();
    if (rest.size() < nameLength) return std::nullopt;
    font.name.assign(reinterpret_cast<const char*>(rest.data()), nameLength);
    font.name = font.name.substr(0, font.name.find('\0'));
    bits.Skip(nameLength);
    const size_t count = bits.U16();
    if (bits.Failed() || count > kMaxFontGlyphs) return std::nullopt;
    if (count == 0) return font;  // a device font: the name is what counts
    const std::span<const uint8_t> table = bits.Rest();
    BitReader offsetsBits(table);
    std::vector<size_t> offsets;
    auto offset = [&] { return wideOffsets ? size_t{offsetsBits.U32()} : size_t{offsetsBits.U16()}; };
    for (size_t i = 0; i < count && !offsetsBits.Failed(); ++i) offsets.push_back(offset());
    const size_t codeTable = offset();
    if (offsetsBits.Failed() || codeTable > table.size()) return std::nullopt;
    if (!ReadGlyphs(table, offsets, codeTable, font)) return std::nullopt;
    BitReader codes(table.subspan(codeTable));
    for (size_t i = 0; i < count; ++i) font.codes.push_back(wideCodes ? codes.U16() : codes.U8());
    if (codes.Failed()) return std::nullopt;
    if (hasLayout) {
        font.ascent = codes.S16();
        font.descent = codes.S16();
        font.leading = codes.S16();
        for (size_t i = 0; i < count; ++i) font.advances.push_back(codes.S16());
        // The bounds and kerning tables that follow are not needed to draw.
        if (codes.Failed()) font.advances.clear();
    }
    return font;
}

}  // namespace

int Font::GlyphOf(uint16_t code) const {
    const auto at = std::find(codes.begin(), codes.end(), code);
    return at == codes.end() ? -1 : static_cast<int>(at - codes.begin());
}

size_t Font::MemoryBytes() const {
    size_t bytes = sizeof(Font) + codes.capacity() * 2 + advances.capacity() * 2 + name.capacity();
    for (const Shape& glyph : glyphs) bytes += glyph.MemoryBytes();
    return bytes;
}

std::optional<Font> ParseFont(uint16_t code, std::span<const uint8_t> data) {
    return code == 10 ? ParseFont1(data) : ParseFont2(code, data);
}

}  // namespace swf
