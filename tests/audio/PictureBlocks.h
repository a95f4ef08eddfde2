// FLAC picture blocks with honest or lying lengths, Base64-encoded as Vorbis comments carry
// them, for the tests of the picture comment route.
#pragma once

#include <cstring>
#include <string>

#include "ByteStreams.h"

extern "C" {
#include <libavutil/base64.h>
}

namespace peekora_test {

inline Bytes Be32(uint32_t v) {
    return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                 static_cast<uint8_t>(v)};
}

// Picture type 3, the MIME type "image/jpeg" announced as `mimeLength` bytes, an empty
// description announced as `descriptionLength`, four zero facts, then `dataLength` and `data`.
inline Bytes PictureBlock(const Bytes& data, uint32_t mimeLength, uint32_t descriptionLength, uint32_t dataLength) {
    return Cat(
        {Be32(3), Be32(mimeLength), Text("image/jpeg"), Be32(descriptionLength), Bytes(16, 0), Be32(dataLength), data});
}

inline std::string Base64(const Bytes& bytes) {
    std::string text(AV_BASE64_SIZE(bytes.size()), '\0');
    av_base64_encode(text.data(), static_cast<int>(text.size()), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace peekora_test
