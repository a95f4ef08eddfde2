// FLAC picture block reader: every length is checked against what remains before it is used.
#include "FlacPicture.h"

namespace {

// A cursor over the block. Each step checks what remains before it moves, and a refused step
// leaves the cursor where it was.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), remaining_(size) {}

    bool Skip(size_t count) {
        if (count > remaining_) return false;
        data_ += count;
        remaining_ -= count;
        return true;
    }
    // Big-endian: the bytes 00 00 01 00 give 256.
    bool ReadLength(uint32_t* value) {
        if (remaining_ < 4) return false;
        *value = (uint32_t{data_[0]} << 24) | (uint32_t{data_[1]} << 16) | (uint32_t{data_[2]} << 8) | data_[3];
        return Skip(4);
    }
    const uint8_t* Position() const { return data_; }
    size_t Remaining() const { return remaining_; }

private:
    const uint8_t* data_;
    size_t remaining_;
};

}  // namespace

bool ReadFlacPicture(const uint8_t* block, size_t size, FlacPictureData* picture) {
    // A zero size fails at the first four-byte skip.
    if (!block) return false;
    Reader reader(block, size);
    uint32_t mimeLength = 0;
    uint32_t descriptionLength = 0;
    uint32_t dataLength = 0;
    // On any false return `picture` is left untouched.
    if (!reader.Skip(4)) return false;  // picture type
    if (!reader.ReadLength(&mimeLength) || mimeLength < 1 || !reader.Skip(mimeLength)) return false;
    if (!reader.ReadLength(&descriptionLength) || !reader.Skip(descriptionLength)) return false;
    if (!reader.Skip(16)) return false;  // width, height, colour depth, colour count
    // The picture bytes are checked against what remains but not skipped, so bytes after them are
    // allowed. `picture` points into `block`, which must outlive it.
    if (!reader.ReadLength(&dataLength) || dataLength < 1 || dataLength > reader.Remaining()) return false;
    picture->data = reader.Position();
    picture->size = dataLength;
    return true;
}
