// PNG decoding through libpng, with silent errors and a pixel limit checked from the header.
#include <cstring>
#include <new>

#include "PngCodec.h"

namespace pngfile {
namespace {

// A damaged file is an expected outcome, not something to print: errors jump back to the caller's
// setjmp, warnings are dropped.
void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    ReadStructs() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png) info = png_create_info_struct(png);
        if (png) end = png_create_info_struct(png);
    }
    ~ReadStructs() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    }
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
};

// Reads up to the pixels and asks libpng for 8-bit BGRA rows whatever the stored format.
bool ReadHeader(png_structp png, png_infop info, FILE* file) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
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

PngRead DecodePng(FILE* file, uint64_t maxPixels, PngContents* out) {
    ReadStructs structs;
    if (!structs.png || !structs.info || !structs.end) throw std::bad_alloc();
    if (!ReadHeader(structs.png, structs.info, file)) return PngRead::kDamaged;
    const png_uint_32 width = png_get_image_width(structs.png, structs.info);
    const png_uint_32 height = png_get_image_height(structs.png, structs.info);
    if (width == 0 || height == 0) return PngRead::kDamaged;
    if (uint64_t{width} * height > maxPixels) return PngRead::kTooLarge;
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
