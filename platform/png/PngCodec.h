// The libpng calls of the PNG file library. Each keeps libpng's long jump inside a function that
// holds no C++ object with a destructor, and reports a status instead.
#pragma once

#include <png.h>

#include <cstdint>

#include "pngfile/PngFile.h"

namespace pngfile {

// libpng's error and warning handlers of every session: a damaged file or a refused write is an
// outcome the caller reports, not something to print. Errors jump back to the caller's setjmp,
// warnings are dropped.
inline void QuietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
inline void QuietWarning(png_structp, png_const_charp) {}

// Encodes rows of 4-byte BGRA pixels (`rows` top to bottom) as 8-bit RGBA with `textCount` tEXt
// chunks before the pixels, into `sink`.
bool EncodePng(PngSink sink, void* context, png_uint_32 width, png_uint_32 height, const uint8_t* const* rows,
               const png_text* text, int textCount);

// Decodes the PNG held in memory, refusing more than `maxPixels` pixels. The chunks are walked
// first and a chunk longer than the bytes that follow it is damage, so libpng never allocates more
// for a chunk than the file holds.
PngRead DecodePng(const uint8_t* data, size_t size, uint64_t maxPixels, PngContents* out);

}  // namespace pngfile
