// ID3v2 tags built byte by byte: frames of versions 2.2 to 2.4 with honest or lying lengths,
// unsynchronised or zlib-compressed bodies, for the tag reader's tests and the handler's.
#pragma once

#include <zlib.h>

#include "ByteStreams.h"
#include "PictureBlocks.h"

namespace peekora_test {

inline Bytes SyncSafe32(uint32_t v) {
    return {static_cast<uint8_t>((v >> 21) & 0x7F), static_cast<uint8_t>((v >> 14) & 0x7F),
            static_cast<uint8_t>((v >> 7) & 0x7F), static_cast<uint8_t>(v & 0x7F)};
}

// Header (version, flags, syncsafe body size) and body.
inline Bytes Id3Tag(uint8_t version, const Bytes& body, uint8_t flags = 0) {
    return Cat({Text("ID3"), Bytes{version, 0, flags}, SyncSafe32(static_cast<uint32_t>(body.size())), body});
}

// An APIC body: text encoding 0, the MIME type, the picture type, a description, the data.
inline Bytes ApicBody(const Bytes& data, uint8_t pictureType = 3, const std::string& mime = "image/jpeg") {
    return Cat({Bytes{0}, Text(mime), Bytes{0}, Bytes{pictureType}, Text("desc"), Bytes{0}, data});
}

// A version 2.3 frame (plain 32-bit size) or 2.4 frame (syncsafe size); `declared` lies.
inline Bytes Frame3(const std::string& id, const Bytes& body, uint16_t flags = 0, int64_t declared = -1) {
    const auto size = static_cast<uint32_t>(declared < 0 ? body.size() : declared);
    return Cat({Text(id), Be32(size), Bytes{static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)}, body});
}
inline Bytes Frame4(const std::string& id, const Bytes& body, uint16_t flags = 0) {
    return Cat({Text(id), SyncSafe32(static_cast<uint32_t>(body.size())),
                Bytes{static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)}, body});
}
// A version 2.2 PIC frame: 24-bit size, the three-letter image format.
inline Bytes PicFrame2(const Bytes& data, uint8_t pictureType = 3, const std::string& format = "JPG") {
    const Bytes body = Cat({Bytes{0}, Text(format), Bytes{pictureType}, Text("d"), Bytes{0}, data});
    const auto n = static_cast<uint32_t>(body.size());
    return Cat({Text("PIC"),
                Bytes{static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, body});
}

inline Bytes Unsynchronise(const Bytes& bytes) {
    Bytes out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && (i + 1 == bytes.size() || bytes[i + 1] >= 0xE0 || bytes[i + 1] == 0)) out.push_back(0);
    }
    return out;
}

inline Bytes Deflate(const Bytes& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    if (compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) != Z_OK) return {};
    out.resize(size);
    return out;
}

}  // namespace peekora_test
