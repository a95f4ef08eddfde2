// Exact reads, skips and seeks on an IStream.
#include "StreamReader.h"

#include <limits>

// Only S_OK with every byte delivered counts as success: S_FALSE with a short count fails, and a
// null stream fails without reading.
bool StreamReader::Read(void* buffer, ULONG size) {
    if (!stream_) return false;
    ULONG got = 0;
    return stream_->Read(buffer, size, &got) == S_OK && got == size;
}

// A count above size from the stream is cut back to size, so callers never use more than their
// buffer.
ULONG StreamReader::ReadSome(void* buffer, ULONG size) {
    if (!stream_) return 0;
    ULONG got = 0;
    if (FAILED(stream_->Read(buffer, size, &got))) return 0;
    return got <= size ? got : size;
}

// For the bytes {0x12, 0x34}, big-endian gives 0x1234 and little-endian gives 0x3412.
bool StreamReader::ReadU16(bool bigEndian, uint16_t* value) {
    uint8_t bytes[2];
    if (!Read(bytes, sizeof bytes)) return false;
    *value =
        bigEndian ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1]) : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
    return true;
}

bool StreamReader::ReadU32(bool bigEndian, uint32_t* value) {
    uint8_t b[4];
    if (!Read(b, sizeof b)) return false;
    *value = bigEndian ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]
                       : uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
    return true;
}

bool StreamReader::ReadU64(bool bigEndian, uint64_t* value) {
    uint32_t first = 0;
    uint32_t second = 0;
    // The two 32-bit halves are read in file order; in big-endian order the first is the high
    // half, otherwise the second is.
    if (!ReadU32(bigEndian, &first) || !ReadU32(bigEndian, &second)) return false;
    *value = bigEndian ? uint64_t{first} << 32 | second : uint64_t{second} << 32 | first;
    return true;
}

bool StreamReader::Skip(uint64_t count) {
    // A count above INT64_MAX cannot be a signed seek offset, so it is refused instead of wrapping
    // to a backward move.
    if (count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    return Seek(static_cast<int64_t>(count), STREAM_SEEK_CUR);
}

HRESULT StreamReader::SeekTo(int64_t offset, DWORD origin, uint64_t* position) {
    if (!stream_) return E_POINTER;
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER now;
    now.QuadPart = 0;
    const HRESULT hr = stream_->Seek(move, origin, &now);
    if (SUCCEEDED(hr) && position) *position = now.QuadPart;
    return hr;
}
