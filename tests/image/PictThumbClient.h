// PictThumb requests the way the shell makes them, with the thumbnail read back top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageBytes.h"
#include "peekora_test/Pixels.h"
#include "peekora_test/ThumbnailRequest.h"

namespace peekora_test {

// A thumbnail copied out of its bitmap.
struct Thumbnail {
    HRESULT result = E_FAIL;
    int width = 0;
    int height = 0;
    BitmapFacts bitmap;

    // The pixel word 0xAARRGGBB at (x, y) counted from the top-left as shown.
    uint32_t At(int x, int y) const { return PixelAt(bitmap, x, y); }
};

// One request on a new handler object for the file at `path`; the bitmap is read and deleted.
Thumbnail RequestPictThumb(RequestProtocol via, const std::string& path, UINT edge);

// True when the colour is within `tolerance` of the expected one in each channel (alpha ignored).
bool NearColour(uint32_t pixel, uint32_t expectedRgb, int tolerance);

}  // namespace peekora_test
