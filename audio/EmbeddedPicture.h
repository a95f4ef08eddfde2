// What the handler's own tag readers share: the picture a tag holds, its kind told from its
// first bytes, and bounded reads of a stretch of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/objidl.h"

// A cover picture's encoded bytes larger than this are refused: no real cover comes near it, and
// every copy of one (a tag, an inflated frame) stays below it.
inline constexpr size_t kMaxEmbeddedPictureBytes = 32 * 1024 * 1024;

// Encoded picture kinds the picture codec reads, told by their signatures.
enum class PictureKind { None, Jpeg, Png, Gif, Bmp, Tiff, Webp };

// The kind of picture the bytes begin with, or None.
PictureKind PictureKindOf(const uint8_t* data, size_t size);

// One picture found in a tag, with whether the tag calls it the front cover.
struct EmbeddedPicture {
    std::vector<uint8_t> bytes;
    bool front = false;
};

// Keeps `candidate` in *best when *best is still empty, or when the candidate is a front cover
// and *best is not: the first front cover wins, else the first picture.
void KeepPreferredPicture(EmbeddedPicture&& candidate, EmbeddedPicture* best);

// Reads `size` bytes at `offset` from the stream's start into *bytes. The buffer grows only as
// bytes arrive, so a size that lies about a short file costs no more than the file. False when
// the size exceeds `limit` or the stream ends first.
bool ReadStreamBytes(IStream* stream, uint64_t offset, size_t size, size_t limit, std::vector<uint8_t>* bytes);
