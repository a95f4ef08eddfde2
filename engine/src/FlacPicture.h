// The FLAC picture block (as carried Base64-encoded in a METADATA_BLOCK_PICTURE comment):
// a bounded reader that finds the encoded picture inside it.
#pragma once

#include <cstddef>
#include <cstdint>

struct FlacPictureData {
    const uint8_t* data = nullptr;  // points into the block
    size_t size = 0;
};

// Picture type, MIME type (at least 1 byte), description, four 32-bit picture facts, then the
// picture (at least 1 byte). Lengths are big-endian 32-bit and must fit in the bytes that remain.
// False for a block that does not hold together.
bool ReadFlacPicture(const uint8_t* block, size_t size, FlacPictureData* picture);
