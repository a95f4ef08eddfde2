// Shapes: the style lists (a shape may start new ones in its records), then the record walk.
// Edges are sorted to their fill styles as they come, with a fill on the other side turned
// round, so that each fill's edges join head to tail into closed outlines.
#include "SwfShape.h"

#include <algorithm>
#include <utility>

#include "SwfLimits.h"
#include "SwfShapeRecords.h"

namespace swf {
namespace {

bool ReadLineStyle(BitReader& bits, ShapeKind kind, LineStyle& line) {
    line.width = bits.U16();
    if (kind.version < 4) {
        line.color = kind.Rgba() ? ReadRgba(bits) : ReadRgb(bits);
        return !bits.Failed();
    }
    bool hasFill = false;
    ReadLineStyle2Flags(bits, line, &hasFill);
    if (!hasFill) {
        line.color = ReadRgba(bits);
        return !bits.Failed();
    }
    FillStyle fill;
    if (!ReadFillStyle(bits, kind, fill)) return false;
    line.color = fill.kind == FillStyle::Kind::Solid ? fill.color : Rgba{};
    if (fill.kind != FillStyle::Kind::Solid) line.fill = std::move(fill);
    return true;
}

// Styles are counted before they are read, since a shape may start new lists any number of times.
bool ReadStyles(BitReader& bits, ShapeKind kind, Shape& shape) {
    return ReadStyleLists(
        bits, kind, shape, [&](FillStyle& fill) { return ReadFillStyle(bits, kind, fill); },
        [&](LineStyle& line) { return ReadLineStyle(bits, kind, line); });
}

}  // namespace

size_t Shape::MemoryBytes() const {
    size_t bytes = sizeof(Shape) + fills.capacity() * sizeof(FillStyle) + lines.capacity() * sizeof(LineStyle) +
                   (fillEdges.capacity() + lineEdges.capacity()) * sizeof(std::vector<Edge>);
    for (const FillStyle& fill : fills) bytes += fill.stops.capacity() * sizeof(GradientStop);
    for (const LineStyle& line : lines) bytes += line.fill ? line.fill->stops.capacity() * sizeof(GradientStop) : 0;
    for (const auto& list : fillEdges) bytes += list.capacity() * sizeof(Edge);
    for (const auto& list : lineEdges) bytes += list.capacity() * sizeof(Edge);
    return bytes;
}

std::optional<Shape> ParseShape(uint16_t code, std::span<const uint8_t> data) {
    const ShapeKind kind = ShapeKindOf(code);
    BitReader bits(data);
    Shape shape;
    bits.U16();  // the character id, known to the caller
    shape.bounds = ReadRect(bits);
    if (kind.version == 4) {
        ReadRect(bits);  // edge bounds
        // Five reserved bits, then the winding rule and the non-scaling and scaling stroke hints.
        shape.nonZeroWinding = (bits.U8() & 0x04) != 0;
    }
    if (!ReadStyles(bits, kind, shape)) return std::nullopt;
    ShapeRecordReader records(bits);
    StylePen pen;
    while (true) {
        switch (records.Next()) {
            case ShapeRecordReader::Record::End:
                return records.Failed() ? std::nullopt : std::optional<Shape>(std::move(shape));
            case ShapeRecordReader::Record::Change: {
                pen.Apply(records.Change(), shape);
                if (records.Change().newStyles) {
                    if (kind.version < 2) return std::nullopt;
                    pen = StylePen{-1, -1, -1, shape.fills.size(), shape.lines.size()};
                    bits.Align();
                    if (!ReadStyles(bits, kind, shape)) return std::nullopt;
                    records.ReadIndexBits();
                }
                break;
            }
            case ShapeRecordReader::Record::Edge:
                if (shape.edgeCount >= kMaxShapeEdges) return std::nullopt;
                pen.AddEdge(shape, records.LastEdge());
                break;
        }
    }
}

}  // namespace swf
