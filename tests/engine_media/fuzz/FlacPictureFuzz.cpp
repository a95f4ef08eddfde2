// Fuzz target for the FLAC picture block reader: a block it accepts has its picture inside the
// block, at least one byte long, right after the big-endian length that gives its size, and
// behind a MIME type of at least one byte.
#include <cstdint>
#include <string>
#include <vector>

#include "FlacPicture.h"
#include "FuzzTarget.h"

namespace {

uint32_t Be32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

using Bytes = std::vector<uint8_t>;

void PutBe32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutText(Bytes& out, const std::string& text) {
    PutBe32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

Bytes Block(uint32_t type, const std::string& mime, const std::string& description, const Bytes& picture,
            size_t trailing) {
    Bytes block;
    PutBe32(block, type);
    PutText(block, mime);
    PutText(block, description);
    for (uint32_t fact : {320u, 240u, 24u, 0u}) PutBe32(block, fact);
    PutBe32(block, static_cast<uint32_t>(picture.size()));
    block.insert(block.end(), picture.begin(), picture.end());
    block.resize(block.size() + trailing, 0);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader must not look at a byte past the block, so it gets a copy of exactly that size
    // (AddressSanitizer then catches any over-read).
    const Bytes block(data, data + size);
    FlacPictureData picture;
    if (!ReadFlacPicture(block.data(), block.size(), &picture)) return 0;
    const uint8_t* begin = block.data();
    const uint8_t* end = begin + block.size();
    // Type, MIME length, a MIME byte, description length, four facts, picture length: 33 bytes.
    FUZZ_CHECK(picture.data >= begin + 33 && picture.data <= end);
    FUZZ_CHECK(picture.size >= 1 && picture.size <= static_cast<size_t>(end - picture.data));
    FUZZ_CHECK(Be32(picture.data - 4) == picture.size);
    FUZZ_CHECK(Be32(begin + 4) >= 1);
    FUZZ_CHECK(!ReadFlacPicture(nullptr, size, &picture));
    return 0;
}

// Whole blocks: a typical one, one with an empty description and bytes after the picture, and
// the smallest that holds together.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
    return {
        Block(3, "image/png", "Front cover", png, 0),
        Block(0, "image/jpeg", "", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, 12),
        Block(3, "-->", "http://example.invalid/cover.jpg", {'u'}, 0),
        Block(6, "i", "", {0}, 0),
    };
}
