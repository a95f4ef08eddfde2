// Byte-built streams for the audio parser tests: memory streams from SHCreateMemStream and
// little helpers to assemble file bytes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace peekora_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline ComPtr<IStream> MemoryStream(const Bytes& bytes) {
    return ComPtr<IStream>::Adopt(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
}

inline uint64_t Position(IStream* stream) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER now{};
    stream->Seek(zero, STREAM_SEEK_CUR, &now);
    return now.QuadPart;
}

}  // namespace peekora_test
