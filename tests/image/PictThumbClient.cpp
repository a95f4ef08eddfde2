// Shell-side helpers for the handler tests.
#include "PictThumbClient.h"

#include <cstdlib>

#include "engine/Identifiers.h"

namespace peekora_test {

// The narrow path is widened byte by byte, which carries only ASCII characters over correctly. The
// bitmap is copied into BitmapFacts and deleted before any check, so no handle outlives the call.
Thumbnail RequestPictThumb(RequestProtocol via, const std::string& path, UINT edge) {
    Thumbnail thumbnail;
    HBITMAP bitmap = nullptr;
    thumbnail.result =
        RequestThumbnail(peekora::CLSID_PictThumb, via, std::wstring(path.begin(), path.end()), edge, &bitmap);
    if (!bitmap) return thumbnail;
    thumbnail.bitmap = DescribeBitmap(bitmap);
    DeleteObject(bitmap);
    // A non-positive side gives E_UNEXPECTED with width and height left at 0, so callers checking
    // size also see the failure.
    if (thumbnail.bitmap.width <= 0 || thumbnail.bitmap.height <= 0) {
        thumbnail.result = E_UNEXPECTED;  // thumbnails are bottom-up 32-bit DIB sections
        return thumbnail;
    }
    thumbnail.width = thumbnail.bitmap.width;
    thumbnail.height = thumbnail.bitmap.height;
    return thumbnail;
}

// Compares the blue, green and red bytes (shifts 0, 8 and 16) and ignores bits 24 to 31. For
// example, 0x3468CA passes for 0x3366CC at tolerance 2.
bool NearColour(uint32_t pixel, uint32_t expectedRgb, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int got = static_cast<int>((pixel >> shift) & 0xFF);
        const int want = static_cast<int>((expectedRgb >> shift) & 0xFF);
        if (std::abs(got - want) > tolerance) return false;
    }
    return true;
}

}  // namespace peekora_test
