// Bitmap characters: DefineBits (with the movie's JPEGTables), DefineBitsJPEG2/3/4 (JPEG, PNG or
// GIF, with a separate alpha plane for 3 and 4) and DefineBitsLossless 1 and 2, decoded into
// premultiplied ARGB32 surfaces.
#pragma once

#include <cstdint>
#include <span>

#include "CairoOwners.h"

namespace swf {

// Null when the tag is damaged, its picture too large, or its kind unknown.
SurfacePtr DecodeBitmap(uint16_t code, std::span<const uint8_t> data, std::span<const uint8_t> jpegTables);

}  // namespace swf
