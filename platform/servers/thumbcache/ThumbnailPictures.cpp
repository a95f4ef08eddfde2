// Bitmap and picture conversions and the sizing of a thumbnail for its request.
#include "ThumbnailPictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace thumbcache {

SIZE FittedSize(UINT width, UINT height, UINT edge, bool scaleToEdge) {
    const UINT longer = std::max(width, height);
    if (longer == 0 || edge == 0 || (!scaleToEdge && longer <= edge)) {
        return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
    }
    const double scale = static_cast<double>(edge) / longer;
    const auto side = [&](UINT value) {
        return value == longer ? static_cast<LONG>(edge)
                               : std::max<LONG>(1, static_cast<LONG>(std::lround(value * scale)));
    };
    return SIZE{side(width), side(height)};
}

bool PictureFromBitmap(HBITMAP bitmap, peekora::Picture* picture) {
    // A BITMAP's height is always positive; only the DIB section's own header tells the row order
    // (and only a DIB section fills the whole structure).
    DIBSECTION section{};
    if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != static_cast<int>(sizeof section)) return false;
    const BITMAP& bm = section.dsBm;
    if (!bm.bmBits || bm.bmBitsPixel != 32 || bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidthBytes < bm.bmWidth * 4) {
        return false;
    }
    const bool bottomUp = section.dsBmih.biHeight > 0;
    const LONG height = bm.bmHeight;
    const size_t rowBytes = static_cast<size_t>(bm.bmWidth) * 4;
    picture->width = static_cast<UINT>(bm.bmWidth);
    picture->height = static_cast<UINT>(height);
    picture->bgra.resize(rowBytes * static_cast<size_t>(height));
    const auto* bits = static_cast<const BYTE*>(bm.bmBits);
    for (LONG y = 0; y < height; ++y) {
        const LONG stored = bottomUp ? height - 1 - y : y;
        std::memcpy(picture->bgra.data() + rowBytes * static_cast<size_t>(y),
                    bits + static_cast<size_t>(stored) * static_cast<size_t>(bm.bmWidthBytes), rowBytes);
    }
    return true;
}

HBITMAP BitmapFromPicture(const peekora::Picture& picture) {
    if (picture.width == 0 || picture.height == 0 || picture.width > 0x7FFFFFFF || picture.height > 0x7FFFFFFF ||
        picture.bgra.size() != size_t{picture.width} * picture.height * 4)
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(picture.width);
    info.bmiHeader.biHeight = static_cast<LONG>(picture.height);  // positive: bottom-up rows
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
    for (UINT y = 0; y < picture.height; ++y) {
        std::memcpy(static_cast<BYTE*>(bits) + rowBytes * (picture.height - 1 - y), picture.bgra.data() + rowBytes * y,
                    rowBytes);
    }
    return bitmap;
}

HRESULT FitPicture(const peekora::Picture& in, UINT edge, bool scaleToEdge, peekora::Picture* out) {
    const SIZE size = FittedSize(in.width, in.height, edge, scaleToEdge);
    return peekora::ScalePicture(in, static_cast<UINT>(size.cx), static_cast<UINT>(size.cy), out);
}

}  // namespace thumbcache
