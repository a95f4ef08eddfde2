// Requesting a thumbnail through COM the way the shell does (the shell client library), and
// reading bitmaps back.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "peekora_test/MediaFixtures.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "platform/shell.h"
#include "shellclient/ThumbnailRequest.h"

namespace peekora_test {

using peekora::ProtocolName;
using peekora::RequestProtocol;
using peekora::RequestThumbnail;

struct BitmapFacts {
    LONG width = 0;
    LONG height = 0;               // as the DIB section's header has it (positive: bottom-up)
    std::vector<uint32_t> pixels;  // BGRA words in memory order
};

// Size and pixels of a 32-bit DIB section; width 0 when the handle is no such bitmap.
inline BitmapFacts DescribeBitmap(HBITMAP bitmap) {
    BitmapFacts facts;
    // The section's BITMAP always reports a positive height; its header keeps the row order.
    DIBSECTION section = {};
    const BITMAP& info = section.dsBm;
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(section), &section) != static_cast<int>(sizeof(section)) ||
        info.bmBits == nullptr || info.bmBitsPixel != 32) {
        return facts;
    }
    facts.width = info.bmWidth;
    facts.height = section.dsBmih.biHeight;
    const size_t count =
        static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
    facts.pixels.resize(count);
    std::memcpy(facts.pixels.data(), info.bmBits, count * 4);
    return facts;
}

}  // namespace peekora_test
