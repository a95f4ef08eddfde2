// The movie's small records: colours, 2-D matrices (twips, 16.16 scales) and colour transforms.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "SwfBits.h"

namespace swf {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Reads three bytes in red, green, blue order; alpha keeps its default of 255, so a colour read
// this way is opaque.
inline Rgba ReadRgb(BitReader& bits) {
    Rgba c;
    c.r = bits.U8();
    c.g = bits.U8();
    c.b = bits.U8();
    return c;
}
inline Rgba ReadRgba(BitReader& bits) {
    Rgba c = ReadRgb(bits);
    c.a = bits.U8();
    return c;
}

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // First this matrix, then `outer`.
    Matrix Then(const Matrix& outer) const {
        // Composes the two maps so a point goes through this matrix first and `outer` second: a
        // scale of 2 (a = d = 2) then an outer translation tx = 10 gives a = 2, tx = 10, so x = 5
        // lands on 20.
        return Matrix{outer.a * a + outer.c * b,          outer.b * a + outer.d * b,
                      outer.a * c + outer.c * d,          outer.b * c + outer.d * d,
                      outer.a * tx + outer.c * ty + outer.tx, outer.b * tx + outer.d * ty + outer.ty};
    }
    // Finite and not collapsing the plane to a line (which would make no picture anyway).
    bool Usable() const {
        // A determinant near zero flattens every area to a line or point, so such a matrix is
        // refused, as is one with any infinite or NaN entry.
        const double det = a * d - b * c;
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(tx) &&
               std::isfinite(ty) && std::fabs(det) > 1e-12;
    }
};

inline Matrix ReadMatrix(BitReader& bits) {
    // Matrix records are bit-packed and start on a byte boundary; the closing Align leaves the
    // reader on the next whole byte for the fields after it.
    bits.Align();
    Matrix m;
    // The scale pair and the rotate-skew pair are each present only behind a one-bit flag, each
    // with its own 5-bit field width, and keep identity values when absent; the translation is
    // always read.
    if (bits.Bits(1)) {
        const int n = static_cast<int>(bits.Bits(5));
        m.a = bits.FixedBits(n);
        m.d = bits.FixedBits(n);
    }
    if (bits.Bits(1)) {
        const int n = static_cast<int>(bits.Bits(5));
        m.b = bits.FixedBits(n);
        m.c = bits.FixedBits(n);
    }
    const int n = static_cast<int>(bits.Bits(5));
    m.tx = bits.SignedBits(n);
    m.ty = bits.SignedBits(n);
    bits.Align();
    return m;
}

// Each channel becomes channel * mult / 256 + add, clamped to 0..255.
struct ColorTransform {
    int32_t mult[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};

    bool IsIdentity() const {
        return mult[0] == 256 && mult[1] == 256 && mult[2] == 256 && mult[3] == 256 && add[0] == 0 && add[1] == 0 &&
               add[2] == 0 && add[3] == 0;
    }
    ColorTransform Then(const ColorTransform& outer) const {
        ColorTransform t;
        for (int i = 0; i < 4; ++i) {
            // This then `outer` is v * mult * outer.mult / 65536 + add * outer.mult / 256 +
            // outer.add; two halvings (mult 128 each) give mult 64.
            t.mult[i] = std::clamp(mult[i] * outer.mult[i] / 256, -65536, 65536);
            t.add[i] = std::clamp(add[i] * outer.mult[i] / 256 + outer.add[i], -65536, 65536);
        }
        return t;
    }
    uint8_t Channel(int i, int value) const {
        // Integer division truncates before the clamp: value 200 with mult 128 and add 10 gives
        // 200 * 128 / 256 + 10 = 110.
        return static_cast<uint8_t>(std::clamp(value * mult[i] / 256 + add[i], 0, 255));
    }
    Rgba Apply(Rgba c) const { return Rgba{Channel(0, c.r), Channel(1, c.g), Channel(2, c.b), Channel(3, c.a)}; }
};

inline ColorTransform ReadColorTransform(BitReader& bits, bool withAlpha) {
    bits.Align();
    ColorTransform t;
    // The add flag is stored before the mult flag, yet multipliers are read first; without alpha
    // only three channels are read, so alpha keeps mult 256 and add 0.
    const bool hasAdd = bits.Bits(1);
    const bool hasMult = bits.Bits(1);
    const int n = static_cast<int>(bits.Bits(4));
    const int channels = withAlpha ? 4 : 3;
    if (hasMult)
        for (int i = 0; i < channels; ++i) t.mult[i] = bits.SignedBits(n);
    if (hasAdd)
        for (int i = 0; i < channels; ++i) t.add[i] = bits.SignedBits(n);
    bits.Align();
    return t;
}

}  // namespace swf
