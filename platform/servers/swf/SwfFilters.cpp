// The filter records. Every kind is read whole, so that what follows a list can be read, even
// those the painter does not draw (gradient bevels).
#include "SwfFilters.h"

#include <cstring>

#include "SwfLimits.h"

namespace swf {
namespace {

// A signed 16.16 fixed-point value: the word 0x00018000 gives 1.5, and a word with the top bit set
// is negative.
double Fixed(BitReader& bits) {
    return static_cast<int32_t>(bits.U32()) / 65536.0;
}
// A signed 8.8 fixed-point value: 0x0180 gives 1.5.
double Fixed8(BitReader& bits) {
    return bits.S16() / 256.0;
}
float Float(BitReader& bits) {
    // The word's bits are copied into the float as they stand, not converted as a number.
    const uint32_t word = bits.U32();
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The flags byte that ends the shadow, glow and bevel records: inner, knockout, composite
// source, then (bevels and gradient filters) on-top and four bits of passes, else five.
void ReadTail(BitReader& bits, Filter& f, bool withOnTop) {
    f.inner = bits.Bits(1);
    f.knockout = bits.Bits(1);
    f.compositeSource = bits.Bits(1);
    if (withOnTop) f.onTop = bits.Bits(1);
    // Passes take 4 bits (0..15) after an on-top bit, else 5 bits (0..31); Align then skips to the
    // next byte.
    f.passes = static_cast<int>(bits.Bits(withOnTop ? 4 : 5));
    bits.Align();
}

// The shadow, bevel and gradient records store these five fields in this order; glow reads its
// own, having no angle or distance.
void ReadBlurAngle(BitReader& bits, Filter& f) {
    f.blurX = Fixed(bits);
    f.blurY = Fixed(bits);
    f.angle = Fixed(bits);
    f.distance = Fixed(bits);
    f.strength = Fixed8(bits);
}

bool ReadFilter(BitReader& bits, Filter& f) {
    const uint8_t id = bits.U8();
    // The id is stored as the kind before it is checked; ids 0..7 follow the Kind order, and any
    // other id makes the whole list fail.
    f.kind = static_cast<Filter::Kind>(id);
    switch (id) {
        case 0:  // drop shadow
            f.color = ReadRgba(bits);
            ReadBlurAngle(bits, f);
            ReadTail(bits, f, false);
            break;
        case 1:  // blur
            f.blurX = Fixed(bits);
            f.blurY = Fixed(bits);
            f.passes = static_cast<int>(bits.Bits(5));
            bits.Align();
            break;
        case 2:  // glow
            f.color = ReadRgba(bits);
            f.blurX = Fixed(bits);
            f.blurY = Fixed(bits);
            f.strength = Fixed8(bits);
            ReadTail(bits, f, false);
            break;
        case 3:  // bevel
            f.color = ReadRgba(bits);
            f.highlight = ReadRgba(bits);
            ReadBlurAngle(bits, f);
            ReadTail(bits, f, true);
            break;
        case 4:    // gradient glow
        case 7: {  // gradient bevel
            // All colours are read, then all ratios, before any are dropped, so the reader ends
            // after the record however many it holds.
            const uint8_t colors = bits.U8();
            std::vector<GradientStop> stops(colors);
            for (GradientStop& stop : stops) stop.color = ReadRgba(bits);
            for (GradientStop& stop : stops) stop.ratio = bits.U8();
            if (stops.size() > kMaxFilterColors) stops.resize(kMaxFilterColors);
            f.gradient = std::move(stops);
            ReadBlurAngle(bits, f);
            ReadTail(bits, f, true);
            break;
        }
        case 5: {  // convolution
            f.columns = bits.U8();
            f.rows = bits.U8();
            f.divisor = Float(bits);
            f.bias = Float(bits);
            const size_t cells = size_t(f.columns) * f.rows;
            // An oversized matrix is read past, and columns and rows are zeroed so Convolve does
            // nothing with it.
            if (cells <= kMaxConvolutionCells) {
                f.cells.resize(cells);
                for (float& cell : f.cells) cell = Float(bits);
            } else {
                bits.Skip(cells * 4);
                f.columns = f.rows = 0;
            }
            f.color = ReadRgba(bits);
            const uint8_t flags = bits.U8();
            // Bit 1 of the flags selects clamping at the edges, bit 0 keeps the alpha.
            f.clamp = flags & 0x02;
            f.preserveAlpha = flags & 0x01;
            break;
        }
        case 6:  // colour matrix
            for (float& cell : f.colorMatrix) cell = Float(bits);
            break;
        default:
            return false;
    }
    return !bits.Failed();
}

}  // namespace

bool ReadFilterList(BitReader& bits, std::vector<Filter>* filters) {
    // Every filter of the count is read even when not kept, so the reader ends after the list; the
    // first damaged or unknown one stops reading, leaving those already added in `filters`.
    const uint8_t count = bits.U8();
    for (int i = 0; i < count; ++i) {
        Filter filter;
        if (!ReadFilter(bits, filter)) return false;
        if (filters->size() < kMaxFilters) filters->push_back(filter);
    }
    return !bits.Failed();
}

}  // namespace swf
