// What shapes, morph shapes and font glyphs share: fill styles, LINESTYLE2 flags, and the walk of
// shape records (style changes and edges, with the pen kept in absolute twips).
#pragma once

#include <cstdint>

#include "SwfBits.h"
#include "SwfLimits.h"
#include "SwfShape.h"

namespace swf {

struct ShapeKind {
    int version;  // 1..4
    bool Rgba() const { return version >= 3; }
};
ShapeKind ShapeKindOf(uint16_t code);

bool ReadFillStyle(BitReader& bits, ShapeKind kind, FillStyle& fill);
// A gradient's head (spread, interpolation, count) and its `count` stops.
bool ReadGradient(BitReader& bits, ShapeKind kind, FillStyle& fill);
// A style count: a byte, or 0xFF and a 16-bit count from version 2 on.
size_t ReadStyleCount(BitReader& bits, ShapeKind kind);
// LINESTYLE2 after its width(s): start cap (2 bits), join (2), has-fill, no-horizontal-scale,
// no-vertical-scale and pixel-hinting flags, then five reserved bits, no-close and the end cap
// (2), and a miter limit (8.8) after a miter join. `hasFill` says whether a fill style stands
// for the colour.
void ReadLineStyle2Flags(BitReader& bits, LineStyle& line, bool* hasFill);

// A fill style list and a line style list, each read with its reader (`readFill(FillStyle&)`,
// `readLine(LineStyle&)`, false when damaged), counted against kMaxShapeStyles with the styles
// the shape already has before either is read.
template <typename ReadFill, typename ReadLine>
bool ReadStyleLists(BitReader& bits, ShapeKind kind, Shape& shape, ReadFill readFill, ReadLine readLine) {
    const size_t fills = ReadStyleCount(bits, kind);
    if (shape.StyleCount() + fills > kMaxShapeStyles) return false;
    for (size_t i = 0; i < fills; ++i) {
        if (!readFill(shape.fills.emplace_back())) return false;
    }
    const size_t lines = ReadStyleCount(bits, kind);
    if (shape.StyleCount() + lines > kMaxShapeStyles) return false;
    for (size_t i = 0; i < lines; ++i) {
        if (!readLine(shape.lines.emplace_back())) return false;
    }
    shape.fillEdges.resize(shape.fills.size());
    shape.lineEdges.resize(shape.lines.size());
    return !bits.Failed();
}

// One style-change record: the fields it has.
struct StyleChange {
    bool move = false;
    int32_t x = 0, y = 0;
    bool hasFill0 = false, hasFill1 = false, hasLine = false, newStyles = false;
    uint32_t fill0 = 0, fill1 = 0, line = 0;  // style numbers in the current lists (0: none)
};

class ShapeRecordReader {
public:
    enum class Record { End, Change, Edge };

    // Reads the index bit sizes that start the records.
    explicit ShapeRecordReader(BitReader& bits) : bits_(bits) { ReadIndexBits(); }

    // The next record; End at the end record and when the records are damaged (see Failed).
    Record Next();
    const StyleChange& Change() const { return change_; }
    const Edge& LastEdge() const { return edge_; }
    // After a change with new styles, once they are read: the new index sizes.
    void ReadIndexBits();
    bool Failed() const { return bits_.Failed(); }

private:
    BitReader& bits_;
    int fillBits_ = 0, lineBits_ = 0;
    int32_t x_ = 0, y_ = 0;
    StyleChange change_;
    Edge edge_;
};

// The styles the edges are drawn with, as indices into the shape's whole style lists (-1: none);
// the current lists start at the bases.
struct StylePen {
    long fill0 = -1, fill1 = -1, line = -1;
    size_t fillBase = 0, lineBase = 0;

    // Takes the styles a change names (a number beyond the current lists is none).
    void Apply(const StyleChange& change, const Shape& shape);
    // Adds an edge to the fill on its right, turned round to the fill on its left, and to the line.
    void AddEdge(Shape& shape, const Edge& edge) const;
};

}  // namespace swf
