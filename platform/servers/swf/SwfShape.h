// Shapes (DefineShape 1 to 4): fill and line styles and the edges drawn with each, in the
// shape's own twips.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "SwfFile.h"
#include "SwfGeometry.h"

namespace swf {

struct GradientStop {
    uint8_t ratio = 0;  // 0..255 across the gradient square
    Rgba color;
};

struct FillStyle {
    enum class Kind { Solid, Linear, Radial, Bitmap };
    Kind kind = Kind::Solid;
    Rgba color;
    // Gradients: from the gradient square (-16384..16384 twips) to the shape. Bitmaps: from the
    // bitmap's pixels to the shape.
    Matrix matrix;
    std::vector<GradientStop> stops;
    uint8_t spread = 0;      // 0 pad, 1 reflect, 2 repeat
    bool linearRgb = false;  // stops mixed in linear RGB instead of sRGB
    double focal = 0;        // -1..1 along the x axis of a radial gradient
    uint16_t bitmapId = 0;
    bool repeat = true;
    bool smooth = true;
};

struct LineStyle {
    enum Cap : uint8_t { RoundCap = 0, NoCap = 1, SquareCap = 2 };
    enum Join : uint8_t { RoundJoin = 0, BevelJoin = 1, MiterJoin = 2 };
    uint16_t width = 0;  // twips
    Rgba color;
    uint8_t startCap = RoundCap, endCap = RoundCap, join = RoundJoin;
    double miterLimit = 3;  // miter length over line width
    // The width is not scaled by the placement horizontally or vertically.
    bool noHScale = false, noVScale = false;
    // An outline that ends where it starts gets caps instead of a join.
    bool noClose = false;
    // A line drawn with a fill (gradient or bitmap) instead of its colour.
    std::optional<FillStyle> fill;
};

struct Edge {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t cx = 0, cy = 0;  // the control point of a curve
    bool curve = false;
};

struct Shape {
    Rect bounds;
    bool nonZeroWinding = false;  // else even-odd
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    // Per fill style, the edges that have it on their left or right (turned so that the fill
    // lies on one side); per line style, the edges stroked with it.
    std::vector<std::vector<Edge>> fillEdges;
    std::vector<std::vector<Edge>> lineEdges;
    size_t edgeCount = 0;

    // Fill and line styles, of every style list.
    size_t StyleCount() const { return fills.size() + lines.size(); }
    // About the memory the shape holds, itself included.
    size_t MemoryBytes() const;
};

// The shape of a DefineShape, DefineShape2, 3 or 4 tag's data; null when it is damaged or has
// more edges or styles than the limits allow.
std::optional<Shape> ParseShape(uint16_t code, std::span<const uint8_t> data);

}  // namespace swf
