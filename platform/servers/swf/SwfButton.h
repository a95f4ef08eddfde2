// Buttons (DefineButton and DefineButton2) as a still picture shows them: the characters of their
// up state. Their actions are never run.
#pragma once

#include <cstdint>
#include <span>

#include "SwfDisplayList.h"

namespace swf {

// The up state of a DefineButton (7) or DefineButton2 (34) tag's data as a display list; the
// records read until damage, the end, or the display list's limit.
DisplayList ButtonUpState(uint16_t code, std::span<const uint8_t> data);

}  // namespace swf
