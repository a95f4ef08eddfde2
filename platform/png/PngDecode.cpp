// PNG decoding through libpng, with silent errors and a pixel limit checked from the header.
#include <cstring>
#include <new>

#include "PngCodec.h"

namespace pngfile {
namespace {

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > input->size - input->at) png_error(png, "read past the end");
    std::memcpy(out, input->data + input->at, length);
    input->at += length;
}

uint32_t Be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The signature and a chain of chunks each of which fits in the bytes after it, up to IEND or
// the end of the data.
bool ChunksFit(const uint8_t* data, size_t size) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    for (size_t at = 8; at < size;) {
        if (size - at < 12) return false;
        const uint32_t length = Be32(data + at);
        if (length > 0x7FFFFFFFu || length > size - at - 12) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + size_t{length};
    }
    return true;
}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    ReadStructs() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
        if (png) info = png_create_info_struct(png);
        if (png) end = png_create_info_struct(png);
    }
    ~ReadStructs() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    }
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
};

// Reads the chunks before the pixels.
bool ReadHeader(png_structp png, png_infop info, MemoryInput* input) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, input, ReadFromMemory);
    // Text and other ancillary chunks of a thumbnail are small: a chunk that needs more memory
    // (a compressed text bomb) is an error rather than an allocation.
    png_set_chunk_malloc_max(png, 64 << 10);
    png_read_info(png, info);
    return true;
}

// Asks libpng for 8-bit BGRA rows whatever the stored format. Called only once the size is known
// to be within the limit, since libpng allocates its row buffers here.
bool SetBgraOutput(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_expand(png);  // palette and low-depth grey to 8 bits, a transparent colour to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool ReadPixels(png_structp png, png_infop end, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, end);
    return true;
}

void CollectText(png_structp png, png_infop info, std::vector<PngText>* out) {
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < count; ++i) {
        if (text[i].key == nullptr || text[i].text == nullptr) continue;
        out->push_back(PngText{text[i].key, text[i].text});
    }
}

}  // namespace

PngRead DecodePng(const uint8_t* data, size_t size, uint64_t maxPixels, PngContents* out) {
    if (!ChunksFit(data, size)) return PngRead::kDamaged;
    ReadStructs structs;
    if (!structs.png || !structs.info || !structs.end) throw std::bad_alloc();
    MemoryInput input{data, size, 0};
    if (!ReadHeader(structs.png, structs.info, &input)) return PngRead::kDamaged;
    const png_uint_32 width = png_get_image_width(structs.png, structs.info);
    const png_uint_32 height = png_get_image_height(structs.png, structs.info);
    if (width == 0 || height == 0) return PngRead::kDamaged;
    if (uint64_t{width} * height > maxPixels) return PngRead::kTooLarge;
    if (!SetBgraOutput(structs.png, structs.info)) return PngRead::kDamaged;
    if (png_get_rowbytes(structs.png, structs.info) != size_t{width} * 4) return PngRead::kDamaged;

    peekora::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bgra.resize(size_t{width} * height * 4);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.bgra.data() + size_t{width} * 4 * y;
    if (!ReadPixels(structs.png, structs.end, rows.data())) return PngRead::kDamaged;

    out->picture = std::move(picture);
    out->text.clear();
    CollectText(structs.png, structs.info, &out->text);
    CollectText(structs.png, structs.end, &out->text);
    return PngRead::kRead;
}

}  // namespace pngfile
