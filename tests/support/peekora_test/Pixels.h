// Reading pixels back the way a viewer sees them: from a bitmap's pixels, whatever their row
// order in memory, and from a decoded picture; bitmaps of known stored rows to read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "peekora_test/ThumbnailRequest.h"
#include "platform/picture.h"
#include "platform/unique.h"

namespace peekora_test {

// The channels of one pixel; alpha 255 unless given.
struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;
};

// The channels of a pixel word as a 32-bit DIB stores it (0xAARRGGBB: blue in the lowest byte).
inline Rgba ChannelsOf(uint32_t word) {
    return {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF), static_cast<int>(word & 0xFF),
            static_cast<int>(word >> 24)};
}

// The pixel word at (x, y) counted from the top-left of the picture as shown: a positive height
// means the rows are stored bottom-up, a negative one top-down.
inline uint32_t PixelAt(const BitmapFacts& facts, LONG x, LONG y) {
    const LONG height = facts.height < 0 ? -facts.height : facts.height;
    const LONG row = facts.height > 0 ? height - 1 - y : y;
    return facts.pixels[static_cast<size_t>(row) * static_cast<size_t>(facts.width) + static_cast<size_t>(x)];
}

// The pixel word at (x, y) of a decoded picture (top row first, BGRA bytes).
inline uint32_t PixelAt(const peekora::Picture& picture, UINT x, UINT y) {
    const BYTE* p = picture.bgra.data() + (size_t{y} * picture.width + x) * 4;
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The two row orders a DIB section is created with: the sign of its height, and whether its first
// stored row is shown on top.
struct RowOrder {
    const char* name;
    LONG sign;
    bool firstRowOnTop;
};
inline constexpr RowOrder kRowOrders[] = {{"bottom-up", 1, false}, {"top-down", -1, true}};

// A 32-bit DIB section `width` pixels wide created with this height (negative: top-down rows),
// whose stored rows, in memory order, are each filled with one word of `rows` (one a row). Null
// when the runtime makes no such bitmap.
inline peekora::UniqueHBitmap BitmapOfStoredRows(LONG width, LONG height, const std::vector<uint32_t>& rows) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    peekora::UniqueHBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bits || rows.size() != static_cast<size_t>(height < 0 ? -height : height)) return {};
    auto* words = static_cast<uint32_t*>(bits);
    for (size_t row = 0; row < rows.size(); ++row) {
        std::fill_n(words + row * static_cast<size_t>(width), width, rows[row]);
    }
    return bitmap;
}

}  // namespace peekora_test
