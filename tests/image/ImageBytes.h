// Byte builders for picture fixtures: Exif segments, JPEG heads, GIF and TGA pieces.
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

inline Bytes TgaFooter() {
    Bytes footer(8, 0);  // extension and developer area offsets
    Append(footer, Text("TRUEVISION-XFILE."));
    footer.push_back(0);
    return footer;
}

}  // namespace peekora_test
