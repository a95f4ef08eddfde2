// Bitmap decoding. Compressed pictures go through the runtime's picture codec (FFmpeg's image
// decoders); zlib planes are inflated into buffers sized from the picture's own dimensions,
// which are bounded before anything is allocated.
#include "SwfBitmap.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "SwfBits.h"
#include "SwfLimits.h"
#include "SwfTags.h"
#include "platform/picture.h"

namespace swf {
namespace {

uint8_t Premultiply(uint8_t channel, uint8_t alpha) {
    return static_cast<uint8_t>((channel * alpha + 127) / 255);
}

void StorePixel(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint32_t word = (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    std::memcpy(pixel, &word, 4);
}

bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width * height <= kMaxBitmapPixels;
}

// Inflates exactly up to `size` bytes; the count inflated (short for a cut plane).
size_t InflateInto(std::span<const uint8_t> input, uint8_t* out, size_t size) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return 0;
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT32_MAX));
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(size);
    inflate(&stream, Z_FINISH);
    const size_t produced = size - stream.avail_out;
    inflateEnd(&stream);
    return produced;
}

// The bytes of JPEG data up to and including the end-of-image marker that ends it, so that what
// follows (which the decoder would never read) is not copied; all of them when there is no such
// marker. Segments are skipped by their lengths and entropy-coded data byte by byte; an end
// marker followed by a start marker is the join of two parts, not the end.
size_t JpegEnd(std::span<const uint8_t> data) {
    const uint8_t* const begin = data.data();
    const size_t size = data.size();
    size_t i = 0;
    while (i + 1 < size) {
        if (begin[i] != 0xFF) {
            const void* next = std::memchr(begin + i, 0xFF, size - i);
            if (next == nullptr) break;
            i = static_cast<size_t>(static_cast<const uint8_t*>(next) - begin);
            continue;
        }
        const uint8_t marker = begin[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
        } else if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;  // a stuffed FF, or a marker without a length
        } else if (marker == 0xD9) {
            if (i + 3 < size && begin[i + 2] == 0xFF && begin[i + 3] == 0xD8) {
                i += 4;
                continue;
            }
            return i + 2;
        } else {
            if (i + 3 >= size) break;
            i += 2 + ((size_t{begin[i + 2]} << 8) | begin[i + 3]);
        }
    }
    return size;
}

// JPEG data as the movie keeps it may carry an end-and-start marker pair between its tables and
// its picture (or a dummy pair in front): every FF D9 FF D8 is dropped so that one well-formed
// stream is left. The tag's own bytes are used as they are when nothing is to be dropped;
// otherwise tables and data are joined into `joined`, sized once, and the pairs are taken out in
// place.
std::span<const uint8_t> JpegStream(std::span<const uint8_t> tables, std::span<const uint8_t> data,
                                    std::vector<uint8_t>& joined) {
    static constexpr uint8_t kPair[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    std::span<const uint8_t> stream = data;
    if (!tables.empty() || std::search(data.begin(), data.end(), kPair, kPair + 4) != data.end()) {
        joined.reserve(tables.size() + data.size());
        joined.assign(tables.begin(), tables.end());
        joined.insert(joined.end(), data.begin(), data.end());
        uint8_t* const begin = joined.data();
        uint8_t* const end = begin + joined.size();
        uint8_t* write = begin;
        for (uint8_t* read = begin;;) {
            uint8_t* const pair = std::search(read, end, kPair, kPair + 4);
            std::memmove(write, read, static_cast<size_t>(pair - read));
            write += pair - read;
            if (pair == end) break;
            read = pair + 4;
        }
        joined.resize(static_cast<size_t>(write - begin));
        stream = joined;
    }
    // A leading dummy start-and-end pair (FF D8 FF D9 FF D8 ...) leaves two start markers.
    if (stream.size() >= 4 && stream[0] == 0xFF && stream[1] == 0xD8 && stream[2] == 0xFF && stream[3] == 0xD8) {
        stream = stream.subspan(2);
    }
    return stream;
}

bool IsPngOrGif(std::span<const uint8_t> data) {
    return data.size() >= 4 && ((data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') ||
                                (data[0] == 'G' && data[1] == 'I' && data[2] == 'F' && data[3] == '8'));
}

// A compressed picture with an optional zlib alpha plane (one byte a pixel).
SurfacePtr DecodeCompressed(std::span<const uint8_t> tables, std::span<const uint8_t> data,
                            std::span<const uint8_t> alpha) {
    std::vector<uint8_t> joined;
    std::span<const uint8_t> bytes = data;
    if (!IsPngOrGif(data)) {
        tables = tables.first(JpegEnd(tables));
        data = data.first(JpegEnd(data));
        if (tables.size() + data.size() > kMaxJpegBytes) return nullptr;
        bytes = JpegStream(tables, data, joined);
    }
    if (bytes.empty()) return nullptr;
    peekora::Picture picture;
    peekora::DecodeLimits limits;
    limits.maxPixels = static_cast<uint64_t>(kMaxBitmapPixels);
    if (FAILED(peekora::DecodePicture(bytes.data(), bytes.size(), &picture, limits))) return nullptr;
    const int width = static_cast<int>(picture.width), height = static_cast<int>(picture.height);
    if (!SizeAllowed(width, height)) return nullptr;
    std::vector<uint8_t> alphaPlane;
    if (!alpha.empty()) {
        alphaPlane.assign(size_t(width) * height, 255);
        InflateInto(alpha, alphaPlane.data(), alphaPlane.size());
    }
    SurfacePtr surface = MakeSurface(width, height);
    if (!surface) return nullptr;
    cairo_surface_flush(surface.get());
    uint8_t* pixels = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* in = &picture.bgra[(size_t(y) * width + x) * 4];
            uint8_t a = in[3];
            if (!alphaPlane.empty()) a = static_cast<uint8_t>(a * alphaPlane[size_t(y) * width + x] / 255);
            StorePixel(pixels + size_t(y) * stride + x * 4, Premultiply(in[2], a), Premultiply(in[1], a),
                       Premultiply(in[0], a), a);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

SurfacePtr DecodeLossless(std::span<const uint8_t> data, bool withAlpha) {
    BitReader bits(data);
    bits.U16();  // character id
    const uint8_t format = bits.U8();
    const int width = bits.U16();
    const int height = bits.U16();
    const int tableSize = format == 3 ? bits.U8() + 1 : 0;
    if (bits.Failed() || !SizeAllowed(width, height) || (format != 3 && format != 4 && format != 5) ||
        (format == 4 && withAlpha)) {
        return nullptr;
    }
    const int entryBytes = withAlpha ? 4 : 3;
    const size_t rowBytes = format == 3 ? (size_t(width) + 3) & ~size_t{3}
                            : format == 4 ? (size_t(width) * 2 + 3) & ~size_t{3}
                                          : size_t(width) * 4;
    const size_t tableBytes = size_t(tableSize) * entryBytes;
    std::vector<uint8_t> plane(tableBytes + rowBytes * height, 0);
    const size_t produced = InflateInto(bits.Rest(), plane.data(), plane.size());
    if (produced < tableBytes) return nullptr;
    SurfacePtr surface = MakeSurface(width, height);
    if (!surface) return nullptr;
    cairo_surface_flush(surface.get());
    uint8_t* pixels = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const uint8_t* rows = plane.data() + tableBytes;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows + rowBytes * y;
        for (int x = 0; x < width; ++x) {
            uint8_t* out = pixels + size_t(y) * stride + x * 4;
            if (format == 3) {
                const int index = row[x];
                if (index >= tableSize) continue;  // transparent
                const uint8_t* entry = plane.data() + size_t(index) * entryBytes;
                const uint8_t a = withAlpha ? entry[3] : 255;
                StorePixel(out, Premultiply(entry[0], a), Premultiply(entry[1], a), Premultiply(entry[2], a), a);
            } else if (format == 4) {
                const int word = (row[x * 2] << 8) | row[x * 2 + 1];
                StorePixel(out, static_cast<uint8_t>(((word >> 10) & 31) * 255 / 31),
                           static_cast<uint8_t>(((word >> 5) & 31) * 255 / 31), static_cast<uint8_t>((word & 31) * 255 / 31),
                           255);
            } else {
                const uint8_t* p = row + x * 4;
                const uint8_t a = withAlpha ? p[0] : 255;
                // Already premultiplied; a damaged value above its alpha is held to it.
                StorePixel(out, std::min(p[1], a), std::min(p[2], a), std::min(p[3], a), a);
            }
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}  // namespace

SurfacePtr DecodeBitmap(uint16_t code, std::span<const uint8_t> data, std::span<const uint8_t> jpegTables) {
    if (data.size() < 2) return nullptr;
    const std::span<const uint8_t> afterId = data.subspan(2);
    switch (code) {
        case kDefineBits:
            return DecodeCompressed(jpegTables, afterId, {});
        case kDefineBitsJpeg2:
            return DecodeCompressed({}, afterId, {});
        case kDefineBitsJpeg3:
        case kDefineBitsJpeg4: {
            BitReader bits(afterId);
            const uint32_t pictureBytes = bits.U32();
            if (code == kDefineBitsJpeg4) bits.U16();  // deblocking strength
            const std::span<const uint8_t> rest = bits.Rest();
            if (bits.Failed() || pictureBytes > rest.size()) return nullptr;
            return DecodeCompressed({}, rest.first(pictureBytes), rest.subspan(pictureBytes));
        }
        case kDefineBitsLossless:
            return DecodeLossless(data, false);
        case kDefineBitsLossless2:
            return DecodeLossless(data, true);
        default:
            return nullptr;
    }
}

}  // namespace swf
