// One converted picture on its way from scaling through rendering to judging: the scaled BGRA
// pixels, the thumbnail bitmap made of them, and the settings the quality gate judges with.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/EngineSettings.h"
#include "platform/gdi.h"

struct FrameImage {
    FrameImage() = default;
    FrameImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, const EngineSettings& settings)
        : sourcePixels(pixels), width(width), height(height), stride(stride), settings(settings) {}
    ~FrameImage() {
        if (bitmap) DeleteObject(bitmap);
    }
    FrameImage(const FrameImage&) = delete;
    FrameImage& operator=(const FrameImage&) = delete;

    // Hands the bitmap to the caller; the record no longer owns it.
    HBITMAP ReleaseBitmap() {
        bitmapBits = nullptr;
        return std::exchange(bitmap, nullptr);
    }

    const uint8_t* sourcePixels = nullptr;  // top row first, `stride` bytes a row, B G R A
    uint8_t* bitmapBits = nullptr;          // bottom row first, bitmapWidth * 4 bytes a row
    int32_t width = 0;                      // of the scaled picture
    int32_t height = 0;
    int32_t stride = 0;
    HBITMAP bitmap = nullptr;
    HDC deviceContext = nullptr;
    EngineSettings settings;
    // The bitmap's own size: width and height exchanged for the turning orientations 5 to 8.
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
};
