// The libpng calls of the PNG file library. Each keeps libpng's long jump inside a function that
// holds no C++ object with a destructor, and reports a status instead.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>

#include "pngfile/PngFile.h"

namespace pngfile {

// Encodes rows of 4-byte BGRA pixels (`rows` top to bottom) as 8-bit RGBA with `textCount` tEXt
// chunks before the pixels.
bool EncodePng(FILE* file, png_uint_32 width, png_uint_32 height, png_bytepp rows, const png_text* text, int textCount);

// Decodes the PNG held in memory, refusing more than `maxPixels` pixels. The chunks are walked
// first and a chunk longer than the bytes that follow it is damage, so libpng never allocates more
// for a chunk than the file holds.
PngRead DecodePng(const uint8_t* data, size_t size, uint64_t maxPixels, PngContents* out);

}  // namespace pngfile
