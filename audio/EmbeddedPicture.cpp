// Picture signatures, the front-cover preference and bounded reads for the tag readers.
#include "EmbeddedPicture.h"

#include <algorithm>
#include <cstring>

#include "StreamReader.h"

namespace {

// Data is read in 64 KiB chunks, so the buffer grows only as far as earlier reads have succeeded
// rather than to the full claimed size at once.
constexpr ULONG kReadChunk = 64 * 1024;

// The length check comes before the compare, so data shorter than `at + length` never matches and
// memcmp never reads past `size`.
bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t length, size_t at = 0) {
    return size >= at + length && std::memcmp(data + at, signature, length) == 0;
}

}  // namespace

PictureKind PictureKindOf(const uint8_t* data, size_t size) {
    if (!data) return PictureKind::None;
    if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return PictureKind::Jpeg;
    if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) return PictureKind::Png;
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) return PictureKind::Gif;
    if (StartsWith(data, size, "BM", 2) && size >= 26) return PictureKind::Bmp;
    if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4)) return PictureKind::Tiff;
    // WebP needs "RIFF" at offset 0 and "WEBP" at offset 8; the four bytes in between are not
    // checked.
    if (StartsWith(data, size, "RIFF", 4) && StartsWith(data, size, "WEBP", 4, 8)) return PictureKind::Webp;
    return PictureKind::None;
}

void KeepPreferredPicture(EmbeddedPicture&& candidate, EmbeddedPicture* best) {
    if (candidate.bytes.empty()) return;
    // Only a front cover replaces a kept picture. For example, non-front A then front B keeps B,
    // and a later front C still leaves B.
    if (best->bytes.empty() || (candidate.front && !best->front)) *best = std::move(candidate);
}

bool ReadStreamBytes(IStream* stream, uint64_t offset, size_t size, size_t limit, std::vector<uint8_t>* bytes) {
    bytes->clear();
    // Offsets above INT64_MAX are rejected because Seek takes a signed offset.
    if (!stream || size > limit || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    StreamReader reader(stream);
    if (!reader.Seek(static_cast<int64_t>(offset), STREAM_SEEK_SET)) return false;
    while (bytes->size() < size) {
        // A 150 KiB request reads 64, 64, then 22 KiB.
        const size_t chunk = std::min<size_t>(kReadChunk, size - bytes->size());
        const size_t before = bytes->size();
        bytes->resize(before + chunk);
        if (!reader.Read(bytes->data() + before, static_cast<ULONG>(chunk))) {
            // On a failed read the bytes are cleared, so the caller never sees a partial result.
            bytes->clear();
            return false;
        }
    }
    return true;
}
