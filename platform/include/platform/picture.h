// Picture codec: decodes encoded still pictures (JPEG, PNG, BMP, GIF, TIFF, WebP, ...) from
// memory into 32-bit BGRA, scales them, and converts them to and from bitmaps. The runtime's
// stand-in for the platform's picture library, built on FFmpeg's image decoders.
#pragma once

#include "platform/gdi.h"

#include <vector>

namespace peekora {

struct Picture {
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> bgra;  // width * height * 4 bytes, top row first, straight alpha
};

// Pictures above this many pixels are refused rather than decoded.
constexpr uint64_t kMaxPicturePixels = 100'000'000;

// What a decode made for a thumbnail may spend. A picture whose decoder can reduce it while
// decoding (JPEG, by 1/2 to 1/8) is decoded at the smallest size whose longer side is still at
// least `minEdge`; other pictures above `maxPixels` are refused before they are decoded.
struct DecodeLimits {
    UINT minEdge = 0;  // 0: the full size
    uint64_t maxPixels = kMaxPicturePixels;
};

// S_OK, or E_FAIL when the bytes are not a picture this codec reads (never crashes on
// damaged bytes); E_OUTOFMEMORY above kMaxPicturePixels (or the limits' maxPixels).
PEEKORA_API HRESULT DecodePicture(const BYTE* data, size_t size, Picture* out);
PEEKORA_API HRESULT DecodePicture(const BYTE* data, size_t size, Picture* out, const DecodeLimits& limits);
// A high-quality resampling to width x height (both >= 1); the picture may be enlarged.
PEEKORA_API HRESULT ScalePicture(const Picture& in, UINT width, UINT height, Picture* out);
// A bottom-up 32-bit DIB section of the picture, each pixel composed over `background`
// (0xAARRGGBB) the way the platform library hands out a bitmap handle. Null on failure.
PEEKORA_API HBITMAP CreateBitmapFromPicture(const Picture& picture, uint32_t background);

// Between bitmaps and pictures, the pixels copied as they are (straight alpha, as a handler's
// bitmap holds it). A bitmap's own BITMAP always reports a positive height; only its DIB
// section header tells whether the rows are stored bottom-up (positive) or top-down (negative).

// The picture of a 32-bit DIB section, top row first in either row order. False, the picture
// untouched, for anything else.
PEEKORA_API bool PictureFromBitmap(HBITMAP bitmap, Picture* picture);
// A bottom-up 32-bit DIB section holding the picture's pixels. Null on failure.
PEEKORA_API HBITMAP BitmapFromPicture(const Picture& picture);

}  // namespace peekora
