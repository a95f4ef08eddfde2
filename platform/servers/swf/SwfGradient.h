// Gradient fills as a player samples them: a ramp of 256 colours made from the stops, laid over
// the gradient square.
#pragma once

#include <array>
#include <span>

#include "CairoOwners.h"
#include "SwfShape.h"

namespace swf {

// The 256 colours of a gradient, after the colour transform. The stops are walked in their stored
// order, going on to the next stop at most once per entry, which is what makes stops out of order
// and repeated ratios show as they do in a player: the entry before the first ratio is the first
// colour, and after the last the colour of the first stop with the last ratio.
// `bends`, when given, marks the entries where the ramp changes course (its ends, the stops'
// ratios, and every entry of a linear-RGB ramp): between two marked entries it runs straight, so
// they are all the colour stops a pattern needs.
std::array<Rgba, 256> GradientRamp(std::span<const GradientStop> stops, bool linearRgb, const ColorTransform& colors,
                                   std::array<bool, 256>* bends = nullptr);

// The fill's gradient as a pattern, null when it has no stops. The pattern is made in the unit
// square (-1..1, radius 1) and `userToSquare` (user space to the 16384-twip gradient square) is
// scaled down to it: cairo's image backend works in 16.16 fixed point, so a gradient drawn far
// beyond its square (a stage-wide repeat) stays within its range.
PatternPtr MakeGradientPattern(const FillStyle& fill, const ColorTransform& colors, const cairo_matrix_t& userToSquare);

}  // namespace swf
