// Shell-side helpers for the handler tests.
#include "PictThumbClient.h"

#include <cstdlib>

Thumbnail RequestPictThumb(peekora_test::Via via, const std::string& path, UINT edge) {
    Thumbnail thumbnail;
    HBITMAP bitmap = nullptr;
    thumbnail.result =
        peekora_test::RequestThumbnail(kPictThumbClassId, via, std::wstring(path.begin(), path.end()), edge, &bitmap);
    if (!bitmap) return thumbnail;
    const peekora_test::BitmapFacts facts = peekora_test::DescribeBitmap(bitmap);
    DeleteObject(bitmap);
    if (facts.width <= 0 || facts.height <= 0) {
        thumbnail.result = E_UNEXPECTED;  // thumbnails are bottom-up 32-bit DIB sections
        return thumbnail;
    }
    thumbnail.width = facts.width;
    thumbnail.height = facts.height;
    thumbnail.pixels.resize(facts.pixels.size());
    for (int y = 0; y < thumbnail.height; ++y) {
        // Bottom-up: the last row in memory is the top of the picture.
        const auto row = facts.pixels.begin() + static_cast<ptrdiff_t>(thumbnail.height - 1 - y) * thumbnail.width;
        std::copy(row, row + thumbnail.width, thumbnail.pixels.begin() + static_cast<ptrdiff_t>(y) * thumbnail.width);
    }
    return thumbnail;
}

bool NearColour(uint32_t pixel, uint32_t expectedRgb, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int got = static_cast<int>((pixel >> shift) & 0xFF);
        const int want = static_cast<int>((expectedRgb >> shift) & 0xFF);
        if (std::abs(got - want) > tolerance) return false;
    }
    return true;
}
