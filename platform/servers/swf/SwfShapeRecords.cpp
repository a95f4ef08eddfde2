// Style records and the shape record walk. Pen steps are clamped far inside 32 bits whatever a
// damaged shape says.
#include "SwfShapeRecords.h"

#include <algorithm>
#include <utility>

namespace swf {
namespace {

// Adds in 64 bits, then clamps the pen to ±2^30 twips, so later sums of clamped values cannot
// overflow 32 bits; e.g. from 2^30 with a delta of 5 it stays at 2^30.
int32_t Step(int32_t from, int32_t delta) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{from} + delta, -(int64_t{1} << 30), int64_t{1} << 30));
}

}  // namespace

// Codes 2, 22 and 32 give versions 1 to 3; any other code, DefineShape4's 83 included, gives
// version 4.
ShapeKind ShapeKindOf(uint16_t code) {
    switch (code) {
        case 2:
            return {1};
        case 22:
            return {2};
        case 32:
            return {3};
        default:
            return {4};
    }
}

bool ReadGradient(BitReader& bits, ShapeKind kind, FillStyle& fill) {
    // The top two bits are the spread mode and the next two the interpolation (1 means linear
    // RGB); the low four are the stop count, so there are at most 15 stops.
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
        // 0x10 is linear, 0x12 radial, and 0x13 radial with a focal point; the focal value comes
        // after the stops.
        case 0x10:
        case 0x12:
        case 0x13:
            fill.kind = type == 0x10 ? FillStyle::Kind::Linear : FillStyle::Kind::Radial;
            fill.matrix = ReadMatrix(bits);
            if (!ReadGradient(bits, kind, fill)) return false;
            // The focal point is signed 8.8 fixed point, e.g. 384 gives 1.5, clamped to 1.0.
            if (type == 0x13) fill.focal = std::clamp(bits.S16() / 256.0, -1.0, 1.0);
            break;
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            fill.kind = FillStyle::Kind::Bitmap;
            fill.bitmapId = bits.U16();
            fill.matrix = ReadMatrix(bits);
            // Bit 0 set clips the bitmap and bit 1 set turns smoothing off; e.g. 0x41 clips and
            // smooths, 0x42 repeats unsmoothed.
            fill.repeat = (type & 1) == 0;
            fill.smooth = (type & 2) == 0;
            break;
        default:
            return false;
    }
    return !bits.Failed();
}

size_t ReadStyleCount(BitReader& bits, ShapeKind kind) {
    size_t count = bits.U8();
    // In version 1 a 0xFF byte simply means 255 styles.
    if (count == 0xFF && kind.version >= 2) count = bits.U16();
    return count;
}

void ReadLineStyle2Flags(BitReader& bits, LineStyle& line, bool* hasFill) {
    line.startCap = static_cast<uint8_t>(bits.Bits(2));
    line.join = static_cast<uint8_t>(bits.Bits(2));
    *hasFill = bits.Bits(1);
    line.noHScale = bits.Bits(1);
    line.noVScale = bits.Bits(1);
    // The hinting bit and the five reserved bits are read only to keep the reader in step.
    bits.Bits(1);  // pixel hinting
    bits.Bits(5);
    line.noClose = bits.Bits(1);
    line.endCap = static_cast<uint8_t>(bits.Bits(2));
    // Read only after a miter join, otherwise the default of 3 stays; the 8.8 value is floored at
    // 1, so 0x0080 gives 1.0, not 0.5.
    if (line.join == LineStyle::MiterJoin) line.miterLimit = std::max(1.0, bits.U16() / 256.0);
}

void ShapeRecordReader::ReadIndexBits() {
    fillBits_ = static_cast<int>(bits_.Bits(4));
    lineBits_ = static_cast<int>(bits_.Bits(4));
}

ShapeRecordReader::Record ShapeRecordReader::Next() {
    if (bits_.Failed()) return Record::End;
    // A 0 type bit is a style change, or the end record when all five flags are 0; a 1 is an edge.
    if (bits_.Bits(1) == 0) {
        const uint32_t flags = bits_.Bits(5);
        if (flags == 0 || bits_.Failed()) return Record::End;
        // Resetting clears fields the previous change had, so absent fields read as not present.
        change_ = StyleChange{};
        if (flags & 0x01) {
            const int n = static_cast<int>(bits_.Bits(5));
            change_.move = true;
            // A move sets the pen to absolute coordinates, not relative to the pen, with its own
            // 5-bit size.
            change_.x = x_ = bits_.SignedBits(n);
            change_.y = y_ = bits_.SignedBits(n);
        }
        if ((change_.hasFill0 = flags & 0x02)) change_.fill0 = bits_.Bits(fillBits_);
        if ((change_.hasFill1 = flags & 0x04)) change_.fill1 = bits_.Bits(fillBits_);
        if ((change_.hasLine = flags & 0x08)) change_.line = bits_.Bits(lineBits_);
        change_.newStyles = flags & 0x10;
        return bits_.Failed() ? Record::End : Record::Change;
    }
    edge_ = Edge{};
    edge_.x0 = x_;
    edge_.y0 = y_;
    const bool straight = bits_.Bits(1);
    // Edge deltas use 2 to 17 bits.
    const int n = static_cast<int>(bits_.Bits(4)) + 2;
    if (straight) {
        int32_t dx = 0, dy = 0;
        // A general line has both deltas; otherwise the next bit picks a vertical (dy only) or
        // horizontal (dx only) line.
        if (bits_.Bits(1)) {
            dx = bits_.SignedBits(n);
            dy = bits_.SignedBits(n);
        } else if (bits_.Bits(1)) {
            dy = bits_.SignedBits(n);
        } else {
            dx = bits_.SignedBits(n);
        }
        x_ = Step(x_, dx);
        y_ = Step(y_, dy);
    } else {
        // The control point is relative to the pen and the anchor to the control point; e.g. pen
        // (100,0), deltas (20,-10) then (30,10) give control (120,-10) and end (150,0).
        edge_.curve = true;
        edge_.cx = Step(x_, bits_.SignedBits(n));
        edge_.cy = Step(y_, bits_.SignedBits(n));
        x_ = Step(edge_.cx, bits_.SignedBits(n));
        y_ = Step(edge_.cy, bits_.SignedBits(n));
    }
    edge_.x1 = x_;
    edge_.y1 = y_;
    return bits_.Failed() ? Record::End : Record::Edge;
}

void StylePen::Apply(const StyleChange& change, const Shape& shape) {
    auto index = [](uint32_t number, size_t base, size_t count) {
        // Numbers are 1-based within the current lists, which start at the base; e.g. base 3,
        // number 2, six fills gives index 4, and number 4 gives 7 > 6, so -1.
        return number == 0 || base + number > count ? -1L : static_cast<long>(base + number - 1);
    };
    // Styles the change does not name keep their earlier values.
    if (change.hasFill0) fill0 = index(change.fill0, fillBase, shape.fills.size());
    if (change.hasFill1) fill1 = index(change.fill1, fillBase, shape.fills.size());
    if (change.hasLine) line = index(change.line, lineBase, shape.lines.size());
}

void StylePen::AddEdge(Shape& shape, const Edge& edge) const {
    // fillEdges must already be sized to the fill list, as ReadStyleLists does; indices from Apply
    // stay below that size.
    if (fill1 >= 0) shape.fillEdges[fill1].push_back(edge);
    if (fill0 >= 0) {
        // Swapping the ends reverses the edge (a curve's control point serves both directions), so
        // every edge in a fill's list has the fill on the same side.
        Edge turned = edge;
        std::swap(turned.x0, turned.x1);
        std::swap(turned.y0, turned.y1);
        shape.fillEdges[fill0].push_back(turned);
    }
    if (line >= 0) shape.lineEdges[line].push_back(edge);
    // Counted once per edge, even when it has no fill and no line.
    ++shape.edgeCount;
}

}  // namespace swf
