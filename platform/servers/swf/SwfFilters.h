// Display object filters (the FILTERLIST of PlaceObject3 and DefineButton2): what each says.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "SwfBits.h"
#include "SwfGeometry.h"
#include "SwfShape.h"

namespace swf {

struct Filter {
    enum class Kind : uint8_t { DropShadow, Blur, Glow, Bevel, GradientGlow, Convolution, ColorMatrix, GradientBevel };
    Kind kind = Kind::Blur;
    Rgba color;                      // shadow or glow colour (bevel: shadow)
    Rgba highlight;                  // bevel
    double blurX = 0, blurY = 0;     // pixels
    double angle = 0, distance = 0;  // radians, pixels
    double strength = 1;
    bool inner = false, knockout = false, compositeSource = true, onTop = false;
    int passes = 1;
    std::array<float, 20> colorMatrix{};  // 4 rows of 5: r g b a and an offset (0..255)
    // Gradient glow and bevel: the colours their strength maps to (at most kMaxFilterColors).
    std::vector<GradientStop> gradient;
    // Convolution: columns, rows (at most kMaxConvolutionCells cells kept) and the cells row by
    // row, the sum's divisor and bias, the colour beyond the edges unless they are clamped, and
    // whether the alpha is kept.
    int columns = 0, rows = 0;
    std::vector<float> cells;
    float divisor = 1, bias = 0;
    bool clamp = true, preserveAlpha = false;
};

// Reads a FILTERLIST (a count, then the filters); false when it is damaged or of a kind not
// known. Filters beyond kMaxFilters, and gradient colours beyond kMaxFilterColors, are read past,
// not kept.
bool ReadFilterList(BitReader& bits, std::vector<Filter>* filters);

}  // namespace swf
