// Pictures and bitmaps: the one place that knows a DIB section's row order. Bitmaps made here
// are bottom-up 32-bit DIB sections, as the platform's picture library hands them out.
#include <cstring>
#include <utility>
#include <vector>

#include "platform/picture.h"

namespace peekora {
namespace {

bool IsWholePicture(const Picture& picture) {
    return picture.width != 0 && picture.height != 0 && picture.width <= 0x7FFFFFFF && picture.height <= 0x7FFFFFFF &&
           picture.bgra.size() == size_t{picture.width} * picture.height * 4;
}

// A new bottom-up DIB section of the picture's size, each stored row filled by `fill(target,
// source)` from the picture row it shows; null on failure.
template <typename FillRow>
HBITMAP BottomUpBitmap(const Picture& picture, FillRow fill) {
    if (!IsWholePicture(picture)) return nullptr;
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
    const size_t rowBytes = size_t{picture.width} * 4;
    auto* memory = static_cast<BYTE*>(bits);
    for (UINT y = 0; y < picture.height; ++y) {
        // The first stored row is the bottom one.
        fill(memory + rowBytes * (picture.height - 1 - y), picture.bgra.data() + rowBytes * y);
    }
    GdiFlush();
    return bitmap;
}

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
    const BYTE back[4] = {static_cast<BYTE>(background), static_cast<BYTE>(background >> 8),
                          static_cast<BYTE>(background >> 16), static_cast<BYTE>(background >> 24)};
    return BottomUpBitmap(picture, [&](BYTE* target, const BYTE* source) {
        for (UINT x = 0; x < picture.width; ++x) ComposePixel(source + x * 4, target + x * 4, back);
    });
}

HBITMAP BitmapFromPicture(const Picture& picture) {
    return BottomUpBitmap(
        picture, [&](BYTE* target, const BYTE* source) { std::memcpy(target, source, size_t{picture.width} * 4); });
}

bool PictureFromBitmap(HBITMAP bitmap, Picture* picture) {
    // Only a DIB section fills the whole structure, and only its header keeps the sign of the height.
    DIBSECTION section{};
    if (!bitmap || !picture || GetObjectW(bitmap, sizeof section, &section) != static_cast<int>(sizeof section)) {
        return false;
    }
    const BITMAP& bm = section.dsBm;
    if (!bm.bmBits || bm.bmBitsPixel != 32 || bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidthBytes < bm.bmWidth * 4) {
        return false;
    }
    const bool bottomUp = section.dsBmih.biHeight > 0;
    const auto width = static_cast<size_t>(bm.bmWidth);
    const auto height = static_cast<size_t>(bm.bmHeight);
    const size_t rowBytes = width * 4;
    std::vector<BYTE> bgra(rowBytes * height);
    const auto* bits = static_cast<const BYTE*>(bm.bmBits);
    for (size_t y = 0; y < height; ++y) {
        const size_t stored = bottomUp ? height - 1 - y : y;
        std::memcpy(bgra.data() + rowBytes * y, bits + stored * static_cast<size_t>(bm.bmWidthBytes), rowBytes);
    }
    picture->width = static_cast<UINT>(width);
    picture->height = static_cast<UINT>(height);
    picture->bgra = std::move(bgra);
    return true;
}

}  // namespace peekora
