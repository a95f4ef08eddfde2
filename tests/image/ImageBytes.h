// Byte builders for picture fixtures: Exif segments, JPEG heads, TIFF files, GIF and TGA pieces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peekora_test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline void PutU16(Bytes& out, uint16_t value, bool bigEndian) {
    if (bigEndian) {
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    } else {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
}

inline void PutU32(Bytes& out, uint32_t value, bool bigEndian) {
    if (bigEndian) {
        PutU16(out, static_cast<uint16_t>(value >> 16), true);
        PutU16(out, static_cast<uint16_t>(value), true);
    } else {
        PutU16(out, static_cast<uint16_t>(value), false);
        PutU16(out, static_cast<uint16_t>(value >> 16), false);
    }
}

// An APP segment: marker FF <code>, big-endian length (counting itself), payload.
inline Bytes AppSegment(uint8_t code, const Bytes& payload) {
    Bytes out{0xFF, code};
    PutU16(out, static_cast<uint16_t>(payload.size() + 2), true);
    Append(out, payload);
    return out;
}

struct ExifLayout {
    bool bigEndian = true;
    int tagsBeforeOrientation = 0;  // other entries ahead of the Orientation entry
    uint32_t directoryPadding = 0;  // bytes between the TIFF header and the first directory
    bool withOrientation = true;
};

// An APP1 Exif segment whose first image directory carries the orientation.
inline Bytes ExifApp1(uint16_t orientation, const ExifLayout& layout = {}) {
    const bool be = layout.bigEndian;
    Bytes tiff = be ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    PutU16(tiff, 42, be);
    PutU32(tiff, 8 + layout.directoryPadding, be);
    tiff.insert(tiff.end(), layout.directoryPadding, 0xEE);
    PutU16(tiff, static_cast<uint16_t>(layout.tagsBeforeOrientation + (layout.withOrientation ? 1 : 0)), be);
    for (int i = 0; i < layout.tagsBeforeOrientation; ++i) {
        PutU16(tiff, static_cast<uint16_t>(0x010F + i), be);  // Make, Model, ... as ASCII at an offset
        PutU16(tiff, 2, be);
        PutU32(tiff, 20, be);
        PutU32(tiff, 0x112, be);  // an offset that looks like the Orientation tag, to mislead a sloppy walk
    }
    if (layout.withOrientation) {
        PutU16(tiff, 0x0112, be);
        PutU16(tiff, 3, be);  // SHORT
        PutU32(tiff, 1, be);
        PutU16(tiff, orientation, be);
        PutU16(tiff, 0, be);
    }
    PutU32(tiff, 0, be);  // no next directory
    Bytes payload = Text("Exif");
    payload.push_back(0);
    payload.push_back(0);
    Append(payload, tiff);
    return AppSegment(0xE1, payload);
}

inline Bytes JfifApp0() {
    Bytes payload = Text("JFIF");
    Append(payload, {0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
    return AppSegment(0xE0, payload);
}

inline Bytes XmpApp1() {
    Bytes payload = Text("http://ns.adobe.com/xap/1.0/");
    payload.push_back(0);
    Append(payload, Text("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>"));
    return AppSegment(0xE1, payload);
}

// Inserts segments right after a JPEG's start-of-image marker.
inline Bytes SpliceAfterSoi(const Bytes& jpeg, const Bytes& segments) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    Append(out, segments);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A classic uncompressed RGB TIFF of `width` x `height` pixels (3 bytes each, rows top first)
// whose first image directory carries an Orientation entry of `orientationType` (SHORT 3, LONG
// 4) unless `orientation` is 0.
inline Bytes TiffFile(uint16_t width, uint16_t height, const Bytes& rgb, uint16_t orientation, bool bigEndian,
                      uint16_t orientationType = 3) {
    const bool be = bigEndian;
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::vector<Entry> entries = {{256, 3, 1, width},
                                  {257, 3, 1, height},
                                  {258, 3, 3, 0},
                                  {259, 3, 1, 1},
                                  {262, 3, 1, 2},
                                  {273, 4, 1, 0},
                                  {274, orientationType, 1, orientation},
                                  {277, 3, 1, 3},
                                  {278, 3, 1, height},
                                  {279, 4, 1, static_cast<uint32_t>(rgb.size())}};
    if (orientation == 0) entries.erase(entries.begin() + 6);
    const uint32_t bitsOffset = static_cast<uint32_t>(8 + 2 + 12 * entries.size() + 4);
    const uint32_t pixelsOffset = bitsOffset + 6;
    Bytes out = be ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    PutU16(out, 42, be);
    PutU32(out, 8, be);
    PutU16(out, static_cast<uint16_t>(entries.size()), be);
    for (const Entry& e : entries) {
        PutU16(out, e.tag, be);
        PutU16(out, e.type, be);
        PutU32(out, e.count, be);
        const uint32_t value = e.tag == 258 ? bitsOffset : e.tag == 273 ? pixelsOffset : e.value;
        if (e.type == 3 && e.count == 1) {
            PutU16(out, static_cast<uint16_t>(value), be);  // a SHORT sits at the start of the field
            PutU16(out, 0, be);
        } else {
            PutU32(out, value, be);
        }
    }
    PutU32(out, 0, be);  // no next directory
    for (int i = 0; i < 3; ++i) PutU16(out, 8, be);
    Append(out, rgb);
    return out;
}

inline Bytes TgaFooter() {
    Bytes footer(8, 0);  // extension and developer area offsets
    Append(footer, Text("TRUEVISION-XFILE."));
    footer.push_back(0);
    return footer;
}

}  // namespace peekora_test
