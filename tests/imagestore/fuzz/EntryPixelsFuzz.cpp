// The entry pixel decoder on arbitrary bytes: the first four bytes are the stored width and height
// (16 bits each, little-endian), the rest the stored pixels. Whatever it accepts is exactly one
// picture of that size, and compressing and decoding it again gives the same pixels.
#include <utility>

#include "EntryPixels.h"
#include "FuzzTarget.h"

namespace {

std::vector<uint8_t> Input(uint16_t width, uint16_t height, const std::vector<uint8_t>& stored) {
    std::vector<uint8_t> input{static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                               static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
    input.insert(input.end(), stored.begin(), stored.end());
    return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int64_t width = data[0] | data[1] << 8;
    const int64_t height = data[2] | data[3] << 8;
    const std::span<const uint8_t> stored(data + 4, size - 4);
    const auto pixels = imagestore::DecodePixels(stored, width, height);
    if (!pixels) return 0;
    FUZZ_CHECK(imagestore::IsEntrySize(width, height));
    FUZZ_CHECK(pixels->size() == static_cast<size_t>(width * height * 4));
    const std::vector<uint8_t> again = imagestore::CompressPixels(*pixels, width, height);
    FUZZ_CHECK(!again.empty());
    const auto back = imagestore::DecodePixels(again, width, height);
    FUZZ_CHECK(back && *back == *pixels);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& [width, height] : {std::pair<uint16_t, uint16_t>{1, 1}, {3, 2}, {16, 16}}) {
        std::vector<uint8_t> pixels(size_t{width} * height * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        seeds.push_back(Input(width, height, imagestore::CompressPixels(pixels, width, height)));
    }
    return seeds;
}
