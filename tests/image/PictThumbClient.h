// PictThumb requests the way the shell makes them, with the thumbnail read back top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageBytes.h"
#include "peekora_test/ThumbnailRequest.h"

// {6014F354-B251-4926-8FE9-4634E24789AC}
inline constexpr CLSID kPictThumbClassId = {
    0x6014F354, 0xB251, 0x4926, {0x8F, 0xE9, 0x46, 0x34, 0xE2, 0x47, 0x89, 0xAC}};

// A thumbnail copied out of its bitmap, rows top first, pixels 0xAARRGGBB.
struct Thumbnail {
    HRESULT result = E_FAIL;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// One request on a new handler object for the file at `path`; the bitmap is read and deleted.
Thumbnail RequestPictThumb(peekora_test::Via via, const std::string& path, UINT edge);

// True when the colour is within `tolerance` of the expected one in each channel (alpha ignored).
bool NearColour(uint32_t pixel, uint32_t expectedRgb, int tolerance);
