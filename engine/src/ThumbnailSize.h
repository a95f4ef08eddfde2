// The thumbnail's width and height from a picture size, its pixel shape and the requested edge.
#pragma once

#include <cstdint>

struct AVStream;

struct ThumbnailSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The pure rule. The pixel shape sarNum:sarDen (0:x, 1:1 or a non-positive part mean square
// pixels) stretches the side it makes longer; the result fits `edge` keeping that display
// aspect, is never enlarged beyond the (stretched) picture, and has sides of at least 1.
// False for a picture without area (a width or height of 0 or less).
bool ComputeThumbnailSize(int32_t width, int32_t height, int32_t sarNum, int32_t sarDen, uint32_t edge,
                          ThumbnailSize* size);

// The rule applied to a stream: its full picture size (RealVideo 4 streams may carry the real
// size in "rm_width"/"rm_height"), the stream's pixel shape or else the codec's.
bool ComputeThumbnailSize(const AVStream* stream, uint32_t edge, ThumbnailSize* size);
