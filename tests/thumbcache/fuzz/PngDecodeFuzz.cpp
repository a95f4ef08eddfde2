// Fuzz target for the PNG reader of the thumbnail cache: whatever the bytes, a decode either fails
// or gives a picture within the pixel limit whose pixel buffer matches its size, with text pairs
// that have keys; a second decode of the same bytes gives the same answer.
#include <cstdio>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "PngCodec.h"

namespace {

constexpr uint64_t kMaxPixels = 256 * 256;

PngRead Decode(const uint8_t* data, size_t size, PngContents* out) {
    return pngfile::DecodePng(data, size, kMaxPixels, out);
}

// An encoded width x height RGBA picture with two text chunks.
std::vector<uint8_t> Encoded(png_uint_32 width, png_uint_32 height) {
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + size_t{width} * 4 * y;
    char uriKey[] = "Thumb::URI", uri[] = "file:///a%20b", mtimeKey[] = "Thumb::MTime", mtime[] = "1700000000";
    png_text text[2] = {};
    text[0] = {PNG_TEXT_COMPRESSION_NONE, uriKey, uri, std::strlen(uri), 0, nullptr, nullptr};
    text[1] = {PNG_TEXT_COMPRESSION_zTXt, mtimeKey, mtime, std::strlen(mtime), 0, nullptr, nullptr};
    std::vector<uint8_t> bytes;
    const auto append = [](void* context, const uint8_t* piece, size_t size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), piece, piece + size);
        return true;
    };
    FUZZ_CHECK(pngfile::EncodePng(append, &bytes, width, height, rows.data(), text, 2));
    return bytes;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {Encoded(3, 2), Encoded(16, 9)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PngContents first;
    const PngRead result = Decode(data, size, &first);
    if (result == PngRead::kRead) {
        const peekora::Picture& picture = first.picture;
        FUZZ_CHECK(picture.width > 0 && picture.height > 0);
        FUZZ_CHECK(uint64_t{picture.width} * picture.height <= kMaxPixels);
        FUZZ_CHECK(picture.bgra.size() == size_t{picture.width} * picture.height * 4);
        for (const PngText& text : first.text) FUZZ_CHECK(!text.key.empty());
    }
    PngContents second;
    FUZZ_CHECK(Decode(data, size, &second) == result);
    if (result == PngRead::kRead) FUZZ_CHECK(second.picture.bgra == first.picture.bgra);
    return 0;
}
