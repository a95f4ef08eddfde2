// The logical screen size of a GIF, from its header.
#pragma once

#include <cstdint>

#include "platform/objidl.h"

struct GifScreenSize {
    uint16_t width = 0;
    uint16_t height = 0;
};

// Reads from the stream's current position, which must be the start of the file: skips the
// signature and version and reads the two little-endian 16-bit sizes. False on a short read.
bool ReadGifScreenSize(IStream* stream, GifScreenSize* size);
