// Exact reads, skips and seeks on an IStream, for the engine's FFmpeg bridge and the handlers'
// small file parsers (sniffers, box walks, header readers).
#pragma once

#include <cstdint>

#include "platform/objidl.h"

// Every exact read is all or nothing: a short read or an answer other than S_OK counts as a
// failed read, so a parser never works on bytes that were not delivered.
class StreamReader {
public:
    explicit StreamReader(IStream* stream) : stream_(stream) {}

    bool Read(void* buffer, ULONG size);
    bool ReadU16(bool bigEndian, uint16_t* value);
    bool ReadU32(bool bigEndian, uint32_t* value);
    bool ReadU64(bool bigEndian, uint64_t* value);
    // Reads what the stream delivers, up to `size` bytes: 0 at its end or when the read fails.
    ULONG ReadSome(void* buffer, ULONG size);
    // Moves forward without reading; a position past the end makes the next read fail.
    bool Skip(uint64_t count);
    bool Seek(int64_t offset, DWORD origin) { return SUCCEEDED(SeekTo(offset, origin, nullptr)); }
    bool Rewind() { return Seek(0, STREAM_SEEK_SET); }
    // The stream's own answer, with the new absolute position in *position when it succeeds.
    HRESULT SeekTo(int64_t offset, DWORD origin, uint64_t* position);
    bool Position(uint64_t* position) { return SUCCEEDED(SeekTo(0, STREAM_SEEK_CUR, position)); }

private:
    IStream* stream_;
};
