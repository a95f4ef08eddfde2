// Entry pixels through zlib, with the output buffer sized from the checked entry size only.
#include "EntryPixels.h"

#include <zlib.h>

#include <limits>

namespace imagestore {
namespace {

size_t PixelBytes(int64_t width, int64_t height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

}  // namespace

size_t MaxCompressedBytes() {
    static const size_t bound = compressBound(static_cast<uLong>(PixelBytes(kMaxEdge, kMaxEdge)));
    return bound;
}

bool IsEntrySize(int64_t width, int64_t height) {
    return width >= 1 && width <= kMaxEdge && height >= 1 && height <= kMaxEdge;
}

std::vector<uint8_t> CompressPixels(std::span<const uint8_t> pixels, int64_t width, int64_t height) {
    if (!IsEntrySize(width, height) || pixels.size() != PixelBytes(width, height)) return {};
    uLongf size = compressBound(static_cast<uLong>(pixels.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()), Z_BEST_SPEED) != Z_OK) return {};
    out.resize(size);
    return out;
}

std::optional<std::vector<uint8_t>> DecodePixels(std::span<const uint8_t> stored, int64_t width, int64_t height) {
    if (!IsEntrySize(width, height) || stored.empty() || stored.size() > MaxCompressedBytes()) return std::nullopt;
    std::vector<uint8_t> pixels(PixelBytes(width, height));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(stored.data());
    stream.avail_in = static_cast<uInt>(stored.size());
    stream.next_out = pixels.data();
    stream.avail_out = static_cast<uInt>(pixels.size());
    // One call with all input and the whole buffer: Z_STREAM_END means the stream ended inside
    // the buffer; anything else (Z_OK or Z_BUF_ERROR with the buffer full or the input used up,
    // Z_DATA_ERROR) is a stream that does not describe this picture.
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) return std::nullopt;
    return pixels;
}

}  // namespace imagestore
