// Pixel work for filters and the blend modes cairo has no operator for, on premultiplied ARGB32
// image surfaces: box blurs, shadows and glows made of a picture's alpha, colour matrices and
// subtraction.
#pragma once

#include <array>

#include "CairoOwners.h"
#include "SwfFilters.h"

namespace swf {

// Blurs all four channels with `passes` box filters `radiusX` and `radiusY` pixels to each side
// (at most kMaxBlurPixels and kMaxBlurPasses); what lies beyond the surface counts as transparent.
void BoxBlur(cairo_surface_t* surface, double radiusX, double radiusY, int passes);

// A drop shadow or glow of `content` (same size): its alpha (an inner one: what it leaves
// transparent) blurred, made `strength` times stronger, coloured, and moved by (dx, dy) pixels.
// Null when no surface can be made.
SurfacePtr MakeShadow(cairo_surface_t* content, const Filter& filter, double radiusX, double radiusY, int dx, int dy);

// Applies a colour matrix (rows r g b a of four factors and an offset in 0..255) to the
// unpremultiplied colours.
void ApplyColorMatrix(cairo_surface_t* surface, const std::array<float, 20>& matrix);

// Applies a convolution filter (its cells, divisor and bias) to the premultiplied channels; the
// alpha stays when the filter keeps it.
void Convolve(cairo_surface_t* surface, const Filter& filter);

// Subtracts `source` from `target` channel by channel (premultiplied, never below 0), the source's
// pixel (x, y) falling on the target's (x + dx, y + dy); the target's alpha stays.
void SubtractOnto(cairo_surface_t* target, cairo_surface_t* source, int dx, int dy);

}  // namespace swf
