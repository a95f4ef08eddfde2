// The thumbnail bitmap: a bottom-up 32-bit DIB section, filled from the scaled picture turned
// or mirrored by an orientation code (the EXIF meanings 1 to 8).
#pragma once

#include <cstdint>

struct FrameImage;

// Codes 0 and anything above 8 mean "as stored" (1).
uint16_t NormalizeOrientation(uint16_t orientation);

// Creates the bitmap (width and height exchanged for codes 5 to 8) and stores its handle, bits
// and size in the record. False when no bitmap was made.
bool CreateThumbnailDib(FrameImage& image, uint16_t orientation);

// Creates the bitmap and copies the source pixels into it in the given orientation.
void RenderOriented(uint16_t orientation, FrameImage& image);
