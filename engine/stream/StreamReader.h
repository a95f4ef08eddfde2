// Exact reads, skips and seeks on an IStream, for the handler's small header parsers.
#pragma once

#include <cstdint>

#include "platform/objidl.h"

// Every read is all or nothing: a short read counts as a failed read, so a parser never
// works on bytes that were not delivered.
class StreamReader {
public:
    explicit StreamReader(IStream* stream) : stream_(stream) {}

    bool Read(void* buffer, ULONG size);
    bool ReadU16(bool bigEndian, uint16_t* value);
    bool ReadU32(bool bigEndian, uint32_t* value);
    // Moves forward without reading; a position past the end makes the next read fail.
    bool Skip(uint64_t count);
    bool Seek(int64_t offset, DWORD origin);
    bool Rewind() { return Seek(0, STREAM_SEEK_SET); }

private:
    IStream* stream_;
};
