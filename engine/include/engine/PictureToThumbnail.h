// A thumbnail from the encoded bytes of a still picture (an embedded cover), through the
// runtime's picture codec rather than FFmpeg's decoders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi.h"

struct PictureThumbnailSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The longer side becomes `edge` (a smaller picture is enlarged), the other keeps the aspect;
// 64-bit products, sides of at least 1. False for a picture without area.
bool ComputePictureThumbnailSize(uint32_t width, uint32_t height, uint32_t edge, PictureThumbnailSize* size);

// S_OK with a new bitmap in *bitmap, or E_NOTIMPL when no picture could be made.
HRESULT PictureToThumbnail(uint32_t edge, const uint8_t* data, size_t size, HBITMAP* bitmap);
