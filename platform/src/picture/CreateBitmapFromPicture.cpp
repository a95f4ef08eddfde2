// CreateBitmapFromPicture: a bottom-up 32-bit DIB section of a BGRA picture, each pixel
// composed over a background colour the way a picture library hands out a bitmap handle.
#include <cstring>

#include "platform/picture.h"

namespace peekora {
namespace {

// Straight-alpha "over": the colour is blended with the background colour by the pixel's
// alpha, and the alpha is the coverage of both layers.
inline void ComposePixel(const BYTE* source, BYTE* target, const BYTE background[4]) {
    const unsigned a = source[3];
    if (a == 255) {
        std::memcpy(target, source, 4);
        return;
    }
    const unsigned rest = 255 - a;
    for (int c = 0; c < 3; ++c) target[c] = static_cast<BYTE>((source[c] * a + background[c] * rest + 127) / 255);
    target[3] = static_cast<BYTE>(a + (background[3] * rest + 127) / 255);
}

}  // namespace

HBITMAP CreateBitmapFromPicture(const Picture& picture, uint32_t background) {
    if (picture.width == 0 || picture.height == 0 || picture.width > 0x7FFFFFFF || picture.height > 0x7FFFFFFF ||
        picture.bgra.size() != size_t{picture.width} * picture.height * 4)
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(picture.width);
    info.bmiHeader.biHeight = static_cast<LONG>(picture.height);  // positive: bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    const BYTE back[4] = {static_cast<BYTE>(background), static_cast<BYTE>(background >> 8),
                          static_cast<BYTE>(background >> 16), static_cast<BYTE>(background >> 24)};
    const size_t rowBytes = size_t{picture.width} * 4;
    auto* memory = static_cast<BYTE*>(bits);
    for (UINT y = 0; y < picture.height; ++y) {
        const BYTE* source = picture.bgra.data() + rowBytes * y;
        BYTE* target = memory + rowBytes * (picture.height - 1 - y);  // the first stored row is the bottom one
        for (UINT x = 0; x < picture.width; ++x) ComposePixel(source + x * 4, target + x * 4, back);
    }
    GdiFlush();
    return bitmap;
}

}  // namespace peekora
