// The picture the shell's image extractor makes of a file, as systems before version 6 get
// thumbnails: the file's parent folder hands out the extractor of the file's item.
#pragma once

#include <optional>
#include <string>

#include "platform/gdi.h"
#include "platform/unique.h"

namespace peekora::conf {

struct ExtractedImage {
    UniqueHBitmap bitmap;              // null when the file gave no picture
    std::optional<FILETIME> dateStamp;  // when the extractor tells it
};

// Asks for a `size` by `size` picture at 32 bits per pixel, keeping the aspect ratio, for the
// screen, at best quality (flags 0x224), priority 0.
ExtractedImage ExtractImage(const std::wstring& path, int size);

}  // namespace peekora::conf
