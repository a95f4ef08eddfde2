// Bitmap creation and the orientation copy. Every orientation is one walk over the displayed
// picture: each displayed row is read from the source starting at one pixel and stepping by a
// fixed number of bytes, so no temporary picture is needed.
#include "engine/ThumbnailDib.h"

#include <cstring>

#include "engine/FrameImage.h"

uint16_t NormalizeOrientation(uint16_t orientation) {
    return (orientation == 0 || orientation > 8) ? 1 : orientation;
}

bool CreateThumbnailDib(FrameImage& image, uint16_t orientation) {
    orientation = NormalizeOrientation(orientation);
    if (image.width <= 0 || image.height <= 0) return false;
    const bool turned = orientation > 4;
    const int32_t width = turned ? image.height : image.width;
    const int32_t height = turned ? image.width : image.height;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // positive: bottom-up rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(image.deviceContext, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    GdiFlush();
    if (image.bitmap) DeleteObject(image.bitmap);
    image.bitmap = bitmap;
    image.bitmapBits = static_cast<uint8_t*>(bits);
    image.bitmapWidth = width;
    image.bitmapHeight = height;
    return bitmap && bits;
}

void RenderOriented(uint16_t orientation, FrameImage& image) {
    orientation = NormalizeOrientation(orientation);
    if (!CreateThumbnailDib(image, orientation) || !image.sourcePixels) return;
    const int64_t w = image.width;
    const int64_t h = image.height;
    const int64_t stride = image.stride;
    const int64_t outWidth = image.bitmapWidth;
    const int64_t outHeight = image.bitmapHeight;

    // For displayed row y: the source pixel of displayed column 0, and the step between columns,
    // as (column, row) of the source.
    for (int64_t y = 0; y < outHeight; ++y) {
        int64_t column = 0, row = 0, stepColumn = 0, stepRow = 0;
        switch (orientation) {
            case 1:
                column = 0, row = y, stepColumn = 1;
                break;  // as stored
            case 2:
                column = w - 1, row = y, stepColumn = -1;
                break;  // mirrored left-right
            case 3:
                column = w - 1, row = h - 1 - y, stepColumn = -1;
                break;  // turned 180
            case 4:
                column = 0, row = h - 1 - y, stepColumn = 1;
                break;  // mirrored top-bottom
            case 5:
                column = y, row = 0, stepRow = 1;
                break;  // transposed
            case 6:
                column = y, row = h - 1, stepRow = -1;
                break;  // turned clockwise
            case 7:
                column = w - 1 - y, row = h - 1, stepRow = -1;
                break;  // transverse
            default:
                column = w - 1 - y, row = 0, stepRow = 1;
                break;  // 8: counter-clockwise
        }
        const int64_t first = row * stride + column * 4;
        const int64_t step = stepRow * stride + stepColumn * 4;
        uint8_t* target = image.bitmapBits + (outHeight - 1 - y) * outWidth * 4;  // bottom-up
        if (step == 4) {
            std::memcpy(target, image.sourcePixels + first, static_cast<size_t>(outWidth) * 4);
            continue;
        }
        for (int64_t x = 0; x < outWidth; ++x) std::memcpy(target + x * 4, image.sourcePixels + first + x * step, 4);
    }
}
