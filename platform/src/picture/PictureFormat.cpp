// Signature table and header size readers of the picture codec. Every read is bounded by
// the size of the bytes; the JPEG marker walk advances at least two bytes per round.
#include "PictureFormat.h"

#include <cstring>

namespace peekora::picture {
namespace {

// Big-endian readers for PNG and JPEG headers. Callers check the bounds first.
uint32_t Be16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
uint32_t Be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// Little-endian readers for GIF, BMP and WebP headers.
uint32_t Le16(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}
uint32_t Le24(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}
uint32_t Le32(const uint8_t* p) {
    return Le24(p) | (uint32_t{p[3]} << 24);
}

// Checks the size before memcmp, so nothing past the end is read. The explicit length lets
// signatures contain NUL bytes, as the TIFF ones do.
bool StartsWith(const uint8_t* data, size_t size, const char* text, size_t length, size_t at = 0) {
    return size >= at + length && std::memcmp(data + at, text, length) == 0;
}

bool JpegSize(const uint8_t* data, size_t size, uint64_t* width, uint64_t* height) {
    // Position 2 is the first marker after FF D8.
    size_t pos = 2;  // after SOI
    // Four bytes are needed to read a marker and its length.
    while (pos + 4 <= size) {
        // Any byte other than FF where a marker should start ends the walk without a size.
        if (data[pos] != 0xFF) return false;
        const uint8_t marker = data[pos + 1];
        // Skips one FF so that the next FF is read as the marker prefix.
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        // TEM, RST0 to RST7 and SOI stand alone without a length field.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            pos += 2;
            continue;
        }
        const uint32_t length = Be16(data + pos + 2);
        // The length counts its own two bytes, so each round advances at least four bytes.
        if (length < 2) return false;
        // SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // The layout is FF, marker, length(2), precision(1), height(2), width(2), so nine
            // bytes from pos. Example: at pos 2, height is read from bytes 7–8 and width from
            // 9–10.
            if (pos + 9 > size) return false;
            *height = Be16(data + pos + 5);
            *width = Be16(data + pos + 7);
            return true;
        }
        if (marker == 0xDA || marker == 0xD9) return false;  // scan or end before any frame header
        // Skips the marker and its segment. A jump past the end exits the loop and returns false.
        pos += 2 + size_t{length};
    }
    return false;
}

bool WebpSize(const uint8_t* data, size_t size, uint64_t* width, uint64_t* height) {
    // The chunk tag sits at 12, after the RIFF header. VP8X stores the canvas width minus one at
    // 24 and the height minus one at 27, each in 24 bits.
    if (StartsWith(data, size, "VP8X", 4, 12) && size >= 30) {
        *width = uint64_t{Le24(data + 24)} + 1;
        *height = uint64_t{Le24(data + 27)} + 1;
        return true;
    }
    // VP8L has signature byte 0x2F, then 14-bit width-1 and height-1 packed little-endian.
    // Example: low 14 bits of 99 give width 100.
    if (StartsWith(data, size, "VP8L", 4, 12) && size >= 25 && data[20] == 0x2F) {
        const uint32_t bits = Le32(data + 21);
        *width = (bits & 0x3FFF) + 1;
        *height = ((bits >> 14) & 0x3FFF) + 1;
        return true;
    }
    // A VP8 key frame has start code 9D 01 2A, then 14-bit sizes whose top two bits are scaling
    // and are masked off.
    if (StartsWith(data, size, "VP8 ", 4, 12) && size >= 30 && data[23] == 0x9D && data[24] == 0x01 &&
        data[25] == 0x2A) {
        *width = Le16(data + 26) & 0x3FFF;
        *height = Le16(data + 28) & 0x3FFF;
        return true;
    }
    return false;
}

}  // namespace

// Checks run in this order and the first match wins. TIFF and WebP are recognised here even though
// only WebP also has a size reader.
AVCodecID CodecFromSignature(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return AV_CODEC_ID_MJPEG;
    if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) return AV_CODEC_ID_PNG;
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) return AV_CODEC_ID_GIF;
    // Requires 26 bytes so that DeclaredSize can always read the BMP header.
    if (StartsWith(data, size, "BM", 2) && size >= 26) return AV_CODEC_ID_BMP;
    if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4)) return AV_CODEC_ID_TIFF;
    if (StartsWith(data, size, "RIFF", 4) && StartsWith(data, size, "WEBP", 4, 8)) return AV_CODEC_ID_WEBP;
    return AV_CODEC_ID_NONE;
}

bool DeclaredSize(AVCodecID codec, const uint8_t* data, size_t size, uint64_t* width, uint64_t* height) {
    switch (codec) {
        case AV_CODEC_ID_PNG:
            // IHDR must be the first chunk, with width and height big-endian at 16 and 20.
            if (size < 24 || !StartsWith(data, size, "IHDR", 4, 12)) return false;
            *width = Be32(data + 16);
            *height = Be32(data + 20);
            return true;
        case AV_CODEC_ID_GIF:
            // The GIF logical screen size sits at 6 and 8. This is the canvas, not a frame's size.
            if (size < 10) return false;
            *width = Le16(data + 6);
            *height = Le16(data + 8);
            return true;
        case AV_CODEC_ID_BMP: {
            if (size < 26) return false;
            // The DIB header size at 14 selects the layout.
            if (Le32(data + 14) == 12) {  // OS/2 core header: 16-bit sizes
                *width = Le16(data + 18);
                *height = Le16(data + 20);
                return true;
            }
            // Read as signed 32-bit values and widened to int64, so negating INT32_MIN stays in
            // range. Example: height -600 yields 600.
            const int64_t w = static_cast<int32_t>(Le32(data + 18));
            const int64_t h = static_cast<int32_t>(Le32(data + 22));
            *width = static_cast<uint64_t>(w < 0 ? -w : w);
            *height = static_cast<uint64_t>(h < 0 ? -h : h);  // negative: rows stored top-down
            return true;
        }
        case AV_CODEC_ID_MJPEG:
            return JpegSize(data, size, width, height);
        case AV_CODEC_ID_WEBP:
            return WebpSize(data, size, width, height);
        default:
            return false;
    }
}

}  // namespace peekora::picture
