// What one movie may make the control spend. A movie beyond these is treated as damaged, never
// followed further.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/sysinfo.h"

namespace swf {

// Bytes of the movie after expansion (the tags), and of the file itself: a compressed movie
// holds both at once, which keeps a request within the memory docs/limits.md allows.
inline constexpr size_t kMaxMovieBytes = size_t{96} << 20;
// Tags of the main timeline, and of one sprite.
inline constexpr size_t kMaxTags = size_t{1} << 20;
inline constexpr size_t kMaxSpriteTags = 65536;
// Objects on one display list, and nesting of sprites in sprites.
inline constexpr size_t kMaxDisplayObjects = 16384;
inline constexpr int kMaxSpriteNesting = 8;
// Edges of one shape, and edges drawn for one frame.
inline constexpr size_t kMaxShapeEdges = 250000;
inline constexpr size_t kMaxFrameEdges = 2000000;
// Pixels of one bitmap or video picture, and of the picture the control draws into.
inline constexpr int64_t kMaxBitmapPixels = int64_t{4096} * 4096;
inline constexpr int64_t kMaxDrawPixels = int64_t{8192} * 8192;
// Bytes of decoded bitmaps kept between frames.
inline constexpr size_t kMaxCachedBitmapBytes = size_t{96} << 20;
// Video pictures decoded to reach one frame.
inline constexpr int kMaxVideoDecodes = 600;
// Processor time for loading a movie, and for going to a frame and drawing it (a host checks its
// own limit between the calls).
inline constexpr std::chrono::milliseconds kLoadTime{2000};
inline constexpr std::chrono::milliseconds kFrameTime{2000};

// The time after which work stops: processor time of the calling thread, so that a busy machine
// slows a movie down without failing it, with a wall-clock backstop.
using Deadline = peekora::ThreadTimeLimit;

}  // namespace swf
