// The movie file: its signature ("FWS" plain, "CWS" zlib, "ZWS" LZMA), version and stated length,
// and the expanded movie after byte 8: the stage rectangle, frame rate, frame count and tags.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "SwfBits.h"

namespace swf {

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int64_t Width() const { return int64_t{xMax} - xMin; }
    int64_t Height() const { return int64_t{yMax} - yMin; }
};

// A RECT record: a 5-bit field size, then Xmin, Xmax, Ymin, Ymax as signed fields of that size.
Rect ReadRect(BitReader& bits);

struct MovieFile {
    uint8_t version = 0;
    Rect stage;
    double frameRate = 0;
    uint16_t headerFrameCount = 0;
    // The expanded movie after byte 8 (for a plain movie, the file itself, kept without a copy);
    // the tags start at `tagsOffset` of Body().
    std::vector<uint8_t> storage;
    size_t bodyOffset = 0;
    size_t tagsOffset = 0;
    std::span<const uint8_t> Body() const { return std::span<const uint8_t>(storage).subspan(bodyOffset); }
    // The expansion ended early (a cut or damaged stream); what came out is kept.
    bool truncated = false;
};

// Null when the bytes are no movie, or its head (stage, rate, count) is damaged.
std::optional<MovieFile> DecodeMovieFile(std::span<const uint8_t> file);
// The same, taking over the file's bytes (a plain movie is then not copied).
std::optional<MovieFile> DecodeMovieFile(std::vector<uint8_t>&& file);

}  // namespace swf
