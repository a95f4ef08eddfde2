// The morph walk: the start records carry the styles; each start edge is paired with the next
// edge of the end records (their moves only place the end pen), a straight edge paired with a
// curve becomes a curve through its middle, and every point, colour, width, matrix and gradient
// ratio is taken between its start and end values.
#include "SwfMorph.h"

#include <cmath>
#include <utility>

#include "SwfLimits.h"
#include "SwfShapeRecords.h"

namespace swf {
namespace {

constexpr ShapeKind kMorphKind{4};  // RGBA colours, extended style counts

// Linear interpolation by t = ratio / 65535; the integer and byte overloads round to nearest, so
// ratio 32768 between widths 20 and 40 gives 30.
struct Blend {
    double t;
    double Of(double a, double b) const { return a + (b - a) * t; }
    int32_t Of(int32_t a, int32_t b) const { return static_cast<int32_t>(std::lround(Of(double(a), double(b)))); }
    uint8_t Of(uint8_t a, uint8_t b) const { return static_cast<uint8_t>(std::lround(Of(double(a), double(b)))); }
    Rgba Of(Rgba a, Rgba b) const { return Rgba{Of(a.r, b.r), Of(a.g, b.g), Of(a.b, b.b), Of(a.a, b.a)}; }
    Matrix Of(const Matrix& a, const Matrix& b) const {
        return Matrix{Of(a.a, b.a), Of(a.b, b.b), Of(a.c, b.c), Of(a.d, b.d), Of(a.tx, b.tx), Of(a.ty, b.ty)};
    }
    // A morph colour is a start RGBA then an end RGBA; the start is read into a local first
    // because function arguments have no fixed evaluation order.
    Rgba Colors(BitReader& bits) const {
        const Rgba start = ReadRgba(bits);
        return Of(start, ReadRgba(bits));
    }
};

bool ReadMorphFill(BitReader& bits, const Blend& blend, FillStyle& fill) {
    const uint8_t type = bits.U8();
    // Type 0x00 is solid, 0x10 linear, 0x12 and 0x13 radial, 0x40 to 0x43 bitmap; any other type
    // makes the style list fail.
    if (type == 0x00) {
        fill.color = blend.Colors(bits);
    } else if (type == 0x10 || type == 0x12 || type == 0x13) {
        fill.kind = type == 0x10 ? FillStyle::Kind::Linear : FillStyle::Kind::Radial;
        const Matrix start = ReadMatrix(bits);
        fill.matrix = blend.Of(start, ReadMatrix(bits));
        // The gradient head packs the spread mode in bits 7-6, the interpolation mode in bits 5-4
        // (1 meaning linear RGB) and the stop count in the low four bits, so at most 15 stops.
        const uint8_t head = bits.U8();
        fill.spread = static_cast<uint8_t>((head >> 6) & 3);
        fill.linearRgb = ((head >> 4) & 3) == 1;
        for (int i = 0, count = head & 0x0F; i < count; ++i) {
            GradientStop stop;
            // Each stop is stored as start ratio, start colour, end ratio, end colour, so the
            // start pair is held while the end pair is read.
            const uint8_t startRatio = bits.U8();
            const Rgba startColor = ReadRgba(bits);
            stop.ratio = blend.Of(startRatio, bits.U8());
            stop.color = blend.Of(startColor, ReadRgba(bits));
            fill.stops.push_back(stop);
        }
    } else if (type >= 0x40 && type <= 0x43) {
        fill.kind = FillStyle::Kind::Bitmap;
        fill.bitmapId = bits.U16();
        const Matrix start = ReadMatrix(bits);
        fill.matrix = blend.Of(start, ReadMatrix(bits));
        // Bit 0 set means clipped instead of repeating; bit 1 set means not smoothed.
        fill.repeat = (type & 1) == 0;
        fill.smooth = (type & 2) == 0;
    } else {
        return false;
    }
    return !bits.Failed();
}

bool ReadMorphLine(BitReader& bits, bool second, const Blend& blend, LineStyle& line) {
    const uint16_t startWidth = bits.U16();
    // Two 16-bit widths blended with t in 0..1 stay within 16 bits, so the cast back keeps the
    // value.
    line.width = static_cast<uint16_t>(blend.Of(int32_t{startWidth}, int32_t{bits.U16()}));
    bool hasFill = false;
    // Only DefineMorphShape2 line styles carry flags, and they say whether a fill style takes the
    // place of the colour pair.
    if (second) ReadLineStyle2Flags(bits, line, &hasFill);
    if (!hasFill) {
        line.color = blend.Colors(bits);
        return !bits.Failed();
    }
    FillStyle fill;
    if (!ReadMorphFill(bits, blend, fill)) return false;
    // A solid fill's blended colour becomes the line colour; any other fill is kept whole for the
    // painter.
    line.color = fill.color;
    if (fill.kind != FillStyle::Kind::Solid) line.fill = std::move(fill);
    return true;
}

bool ReadMorphStyles(BitReader& bits, bool second, const Blend& blend, Shape& shape) {
    return ReadStyleLists(
        bits, kMorphKind, shape, [&](FillStyle& fill) { return ReadMorphFill(bits, blend, fill); },
        [&](LineStyle& line) { return ReadMorphLine(bits, second, blend, line); });
}

// The control point of an edge; a straight edge's is its middle.
std::pair<int32_t, int32_t> Control(const Edge& e) {
    if (e.curve) return {e.cx, e.cy};
    // With its middle as control, the quadratic is the same straight line: (0,0) to (100,0) gives
    // (50,0). The sum is taken in 64 bits so two large coordinates cannot overflow.
    return {static_cast<int32_t>((int64_t{e.x0} + e.x1) / 2), static_cast<int32_t>((int64_t{e.y0} + e.y1) / 2)};
}

Edge BlendEdges(const Edge& a, const Edge& b, const Blend& blend) {
    Edge e;
    e.x0 = blend.Of(a.x0, b.x0);
    e.y0 = blend.Of(a.y0, b.y0);
    e.x1 = blend.Of(a.x1, b.x1);
    e.y1 = blend.Of(a.y1, b.y1);
    // The result is a curve if either side is; two straight edges stay straight and need no
    // control point.
    e.curve = a.curve || b.curve;
    if (e.curve) {
        const auto [acx, acy] = Control(a);
        const auto [bcx, bcy] = Control(b);
        e.cx = blend.Of(acx, bcx);
        e.cy = blend.Of(acy, bcy);
    }
    return e;
}

}  // namespace

std::optional<Shape> ParseMorphShape(uint16_t code, std::span<const uint8_t> data, uint16_t ratio) {
    // Code 84 is DefineMorphShape2, with extra fields in its head and flags in its line styles.
    const bool second = code == 84;
    const Blend blend{ratio / 65535.0};
    BitReader bits(data);
    Shape shape;
    bits.U16();  // the character id
    const Rect start = ReadRect(bits), end = ReadRect(bits);
    shape.bounds = Rect{blend.Of(start.xMin, end.xMin), blend.Of(start.xMax, end.xMax), blend.Of(start.yMin, end.yMin),
                        blend.Of(start.yMax, end.yMax)};
    if (second) {
        ReadRect(bits);  // edge bounds
        ReadRect(bits);
        bits.U8();  // stroke hints
    }
    // The offset counts from just past itself to the end shape's records, and must land within the
    // data.
    const uint32_t endOffset = bits.U32();
    const size_t endAt = bits.Position() + size_t{endOffset};
    if (bits.Failed() || endAt > data.size()) return std::nullopt;
    if (!ReadMorphStyles(bits, second, blend, shape)) return std::nullopt;
    // Separate readers walk the start and end records over the same data, so the two walks advance
    // in step, edge by edge.
    ShapeRecordReader startRecords(bits);
    BitReader endBits(data.subspan(endAt));
    ShapeRecordReader endRecords(endBits);
    StylePen pen;
    while (true) {
        switch (startRecords.Next()) {
            case ShapeRecordReader::Record::End:
                return startRecords.Failed() ? std::nullopt : std::optional<Shape>(std::move(shape));
            case ShapeRecordReader::Record::Change:
                // Every style comes from the head's single list, so a change record that starts
                // new styles fails the parse.
                if (startRecords.Change().newStyles) return std::nullopt;  // a morph shape has one style list
                pen.Apply(startRecords.Change(), shape);
                break;
            case ShapeRecordReader::Record::Edge: {
                // The limit is checked before each edge is added, so an oversized shape is
                // refused, not cut short.
                if (shape.edgeCount >= kMaxShapeEdges) return std::nullopt;
                const Edge& from = startRecords.LastEdge();
                // End-side change records only move the end pen and are skipped; once the end
                // records run out, a start edge is paired with itself and looks the same at every
                // ratio.
                ShapeRecordReader::Record next = endRecords.Next();
                while (next == ShapeRecordReader::Record::Change) next = endRecords.Next();
                const Edge& to = next == ShapeRecordReader::Record::Edge ? endRecords.LastEdge() : from;
                pen.AddEdge(shape, BlendEdges(from, to, blend));
                break;
            }
        }
    }
}

}  // namespace swf
