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
// Masks open at once (a mask within what another one clips, in any sprite): each holds two
// groups of up to the picture's size. The objects under a mask beyond it are not drawn.
inline constexpr int kMaxNestedMasks = 4;
// Glyphs of one font (their edges count together against kMaxShapeEdges), and glyphs of one
// text (a static text's records, or the characters of an edit text's initial text).
inline constexpr size_t kMaxFontGlyphs = 65535;
inline constexpr size_t kMaxTextGlyphs = 65536;
// Filters kept per display object (more are read past), blur radius in device pixels and blur
// passes, and display objects drawn with filters or a blend mode in one frame (each costs groups
// of its extent).
inline constexpr size_t kMaxFilters = 8;
inline constexpr size_t kMaxFilterColors = 16;
// Cells of a convolution filter drawn (a larger one is read past, not drawn).
inline constexpr size_t kMaxConvolutionCells = 81;
inline constexpr double kMaxBlurPixels = 64;
inline constexpr int kMaxBlurPasses = 3;
inline constexpr size_t kMaxFrameGroups = 256;
// Pixels of one such group (an object drawn larger gets no effects), and pixels a frame's filters
// go through, every blur pass counting the group's pixels once (a filter beyond it is left out).
inline constexpr double kMaxGroupPixels = 4096.0 * 4096;
inline constexpr double kMaxFrameFilterPixels = 100e6;
// Edges of one shape, and edges drawn for one frame.
inline constexpr size_t kMaxShapeEdges = 250000;
inline constexpr size_t kMaxFrameEdges = 2000000;
// Fill and line styles of one shape, over all the style lists it starts, and styles gone through
// for one frame (a shape placed many times counts each time).
inline constexpr size_t kMaxShapeStyles = 65536;
inline constexpr size_t kMaxFrameStyles = 1000000;
// Bytes of parsed shapes kept between frames: every shape counts itself, its styles and its
// edges, so that shapes without edges count too.
inline constexpr size_t kMaxCachedShapeBytes = size_t{64} << 20;
// Work cairo may do for the fills and lines of one frame, in segment rows: every line segment
// cairo makes of a path (curves flattened at the picture's scale) counts the pixel rows of the
// picture it crosses, and at least one. Cairo cannot be stopped inside one fill, so the work is
// estimated before each fill or line; one that would go beyond is not drawn and the frame is
// given up.
inline constexpr double kMaxFrameSegmentRows = 3000000;
// Pixels of one bitmap or video picture, and of the picture the control draws into.
inline constexpr int64_t kMaxBitmapPixels = int64_t{4096} * 4096;
inline constexpr int64_t kMaxDrawPixels = int64_t{8192} * 8192;
// Bytes of one JPEG picture (its tables and data): two bytes a pixel of the largest picture. The
// decoder holds up to two copies besides the movie's own, which keeps the largest movie within
// the memory docs/limits.md allows.
inline constexpr size_t kMaxJpegBytes = size_t(kMaxBitmapPixels) * 2;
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
