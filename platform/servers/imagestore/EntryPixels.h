// The pixels of one stored entry: 32-bit BGRA rows, top row first, compressed with zlib. The
// stored bytes come from a file anyone may have written, so decoding trusts no size in them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace imagestore {

// The largest edge an entry may have, in pixels; thumbnails are far smaller.
constexpr int64_t kMaxEdge = 1024;
// The most compressed bytes an entry of the largest size can take (zlib's bound for its pixels).
size_t MaxCompressedBytes();

// Whether width and height make an entry (each 1..kMaxEdge).
bool IsEntrySize(int64_t width, int64_t height);

// The pixels (exactly width * height * 4 bytes of a valid size) compressed; empty on failure.
std::vector<uint8_t> CompressPixels(std::span<const uint8_t> pixels, int64_t width, int64_t height);

// The pixels of a stored entry: inflated into a buffer of exactly width * height * 4 bytes. No
// value when the size is out of range or the stream is damaged, ends early, runs on past the
// picture or has bytes after its end.
std::optional<std::vector<uint8_t>> DecodePixels(std::span<const uint8_t> stored, int64_t width, int64_t height);

}  // namespace imagestore
