// The shape record walk: style changes and moves, then straight and curved edges as deltas from
// the pen. Edges are sorted to their fill styles as they come, with a fill on the other side
// turned round, so that each fill's edges join head to tail into closed outlines.
#include "SwfShape.h"

#include <algorithm>
#include <utility>

#include "SwfLimits.h"

namespace swf {
namespace {

struct ShapeKind {
    int version;  // 1..4
    bool Rgba() const { return version >= 3; }
};

ShapeKind KindOf(uint16_t code) {
    switch (code) {
        case 2: return {1};
        case 22: return {2};
        case 32: return {3};
        default: return {4};
    }
}

bool ReadGradient(BitReader& bits, ShapeKind kind, FillStyle& fill) {
    const uint8_t head = bits.U8();
    fill.spread = static_cast<uint8_t>((head >> 6) & 3);
    fill.linearRgb = ((head >> 4) & 3) == 1;
    const int count = head & 0x0F;
    for (int i = 0; i < count; ++i) {
        GradientStop stop;
        stop.ratio = bits.U8();
        stop.color = kind.Rgba() ? ReadRgba(bits) : ReadRgb(bits);
        fill.stops.push_back(stop);
    }
    return !bits.Failed();
}

bool ReadFillStyle(BitReader& bits, ShapeKind kind, FillStyle& fill) {
    const uint8_t type = bits.U8();
    switch (type) {
        case 0x00:
            fill.kind = FillStyle::Kind::Solid;
            fill.color = kind.Rgba() ? ReadRgba(bits) : ReadRgb(bits);
            break;
        case 0x10:
        case 0x12:
        case 0x13:
            fill.kind = type == 0x10 ? FillStyle::Kind::Linear : FillStyle::Kind::Radial;
            fill.matrix = ReadMatrix(bits);
            if (!ReadGradient(bits, kind, fill)) return false;
            if (type == 0x13) fill.focal = std::clamp(bits.S16() / 256.0, -1.0, 1.0);
            break;
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            fill.kind = FillStyle::Kind::Bitmap;
            fill.bitmapId = bits.U16();
            fill.matrix = ReadMatrix(bits);
            fill.repeat = (type & 1) == 0;
            fill.smooth = (type & 2) == 0;
            break;
        default:
            return false;
    }
    return !bits.Failed();
}

// LINESTYLE2 after its width: start cap (2 bits), join (2), has-fill, no-horizontal-scale,
// no-vertical-scale and pixel-hinting flags, then five reserved bits, no-close and the end cap
// (2); a miter limit (8.8) follows a miter join, and a fill style stands for the colour when
// there is one.
bool ReadLineStyle2(BitReader& bits, ShapeKind kind, LineStyle& line) {
    line.startCap = static_cast<uint8_t>(bits.Bits(2));
    line.join = static_cast<uint8_t>(bits.Bits(2));
    const bool hasFill = bits.Bits(1);
    line.noHScale = bits.Bits(1);
    line.noVScale = bits.Bits(1);
    bits.Bits(1);  // pixel hinting
    bits.Bits(5);
    line.noClose = bits.Bits(1);
    line.endCap = static_cast<uint8_t>(bits.Bits(2));
    if (line.join == LineStyle::MiterJoin) line.miterLimit = std::max(1.0, bits.U16() / 256.0);
    if (hasFill) {
        FillStyle fill;
        if (!ReadFillStyle(bits, kind, fill)) return false;
        line.color = fill.kind == FillStyle::Kind::Solid ? fill.color : Rgba{};
        if (fill.kind != FillStyle::Kind::Solid) line.fill = std::move(fill);
    } else {
        line.color = ReadRgba(bits);
    }
    return !bits.Failed();
}

size_t ReadCount(BitReader& bits, ShapeKind kind) {
    size_t count = bits.U8();
    if (count == 0xFF && kind.version >= 2) count = bits.U16();
    return count;
}

// Styles are counted before they are read, since a shape may start new lists any number of times.
bool ReadStyles(BitReader& bits, ShapeKind kind, Shape& shape) {
    const size_t fills = ReadCount(bits, kind);
    if (shape.StyleCount() + fills > kMaxShapeStyles) return false;
    for (size_t i = 0; i < fills; ++i) {
        FillStyle fill;
        if (!ReadFillStyle(bits, kind, fill)) return false;
        shape.fills.push_back(std::move(fill));
    }
    const size_t lines = ReadCount(bits, kind);
    if (shape.StyleCount() + lines > kMaxShapeStyles) return false;
    for (size_t i = 0; i < lines; ++i) {
        LineStyle line;
        line.width = bits.U16();
        if (kind.version == 4) {
            if (!ReadLineStyle2(bits, kind, line)) return false;
        } else {
            line.color = kind.Rgba() ? ReadRgba(bits) : ReadRgb(bits);
        }
        if (bits.Failed()) return false;
        shape.lines.push_back(line);
    }
    shape.fillEdges.resize(shape.fills.size());
    shape.lineEdges.resize(shape.lines.size());
    return !bits.Failed();
}

// The pen and the styles in force, as indices into the shape's whole style lists (or -1).
struct Pen {
    int32_t x = 0, y = 0;
    long fill0 = -1, fill1 = -1, line = -1;
    size_t fillBase = 0, lineBase = 0;
};

// Pen steps stay far inside 32 bits whatever a damaged shape says.
int32_t Step(int32_t from, int32_t delta) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{from} + delta, -(int64_t{1} << 30), int64_t{1} << 30));
}

long StyleIndex(uint32_t number, size_t base, size_t count) {
    if (number == 0 || base + number > count) return -1;
    return static_cast<long>(base + number - 1);
}

void AddEdge(Shape& shape, const Pen& pen, const Edge& edge) {
    if (pen.fill1 >= 0) shape.fillEdges[pen.fill1].push_back(edge);
    if (pen.fill0 >= 0) {
        Edge turned = edge;
        std::swap(turned.x0, turned.x1);
        std::swap(turned.y0, turned.y1);
        shape.fillEdges[pen.fill0].push_back(turned);
    }
    if (pen.line >= 0) shape.lineEdges[pen.line].push_back(edge);
    ++shape.edgeCount;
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
    const ShapeKind kind = KindOf(code);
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
    int fillBits = static_cast<int>(bits.Bits(4));
    int lineBits = static_cast<int>(bits.Bits(4));
    Pen pen;
    while (!bits.Failed()) {
        if (bits.Bits(1) == 0) {
            const uint32_t flags = bits.Bits(5);
            if (flags == 0) return bits.Failed() ? std::nullopt : std::optional<Shape>(std::move(shape));
            if (flags & 0x01) {
                const int n = static_cast<int>(bits.Bits(5));
                pen.x = bits.SignedBits(n);
                pen.y = bits.SignedBits(n);
            }
            if (flags & 0x02) pen.fill0 = StyleIndex(bits.Bits(fillBits), pen.fillBase, shape.fills.size());
            if (flags & 0x04) pen.fill1 = StyleIndex(bits.Bits(fillBits), pen.fillBase, shape.fills.size());
            if (flags & 0x08) pen.line = StyleIndex(bits.Bits(lineBits), pen.lineBase, shape.lines.size());
            if (flags & 0x10) {
                if (kind.version < 2) return std::nullopt;
                pen.fillBase = shape.fills.size();
                pen.lineBase = shape.lines.size();
                bits.Align();
                if (!ReadStyles(bits, kind, shape)) return std::nullopt;
                fillBits = static_cast<int>(bits.Bits(4));
                lineBits = static_cast<int>(bits.Bits(4));
                pen.fill0 = pen.fill1 = pen.line = -1;
            }
            continue;
        }
        if (shape.edgeCount >= kMaxShapeEdges) return std::nullopt;
        Edge edge;
        edge.x0 = pen.x;
        edge.y0 = pen.y;
        const bool straight = bits.Bits(1);
        const int n = static_cast<int>(bits.Bits(4)) + 2;
        if (straight) {
            int32_t dx = 0, dy = 0;
            if (bits.Bits(1)) {
                dx = bits.SignedBits(n);
                dy = bits.SignedBits(n);
            } else if (bits.Bits(1)) {
                dy = bits.SignedBits(n);
            } else {
                dx = bits.SignedBits(n);
            }
            pen.x = Step(pen.x, dx);
            pen.y = Step(pen.y, dy);
        } else {
            edge.curve = true;
            edge.cx = Step(pen.x, bits.SignedBits(n));
            edge.cy = Step(pen.y, bits.SignedBits(n));
            pen.x = Step(edge.cx, bits.SignedBits(n));
            pen.y = Step(edge.cy, bits.SignedBits(n));
        }
        edge.x1 = pen.x;
        edge.y1 = pen.y;
        AddEdge(shape, pen, edge);
    }
    return std::nullopt;
}

}  // namespace swf
