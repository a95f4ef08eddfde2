// PNG encoding through libpng.
#include "PngCodec.h"

namespace pngfile {

bool EncodePng(FILE* file, png_uint_32 width, png_uint_32 height, png_bytepp rows, const png_text* text,
               int textCount) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // libpng takes non-const pointers but only copies the text.
    if (textCount > 0) png_set_text(png, info, const_cast<png_textp>(text), textCount);
    png_write_info(png, info);
    png_set_bgr(png);  // bitmap pixels are blue, green, red, alpha
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace pngfile
