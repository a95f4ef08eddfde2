// Morph shapes (DefineMorphShape and DefineMorphShape2): a start and an end shape with pairs of
// styles, shown between the two at a placement's ratio.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "SwfShape.h"

namespace swf {

// The shape a DefineMorphShape (46) or DefineMorphShape2 (84) tag's data makes at `ratio` (0 the
// start shape, 65535 the end shape); null when it is damaged or beyond the shape limits.
std::optional<Shape> ParseMorphShape(uint16_t code, std::span<const uint8_t> data, uint16_t ratio);

}  // namespace swf
