// PNG output of thumbnail bitmaps through libpng.
#include "PngFile.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

// The libpng calls, kept in a function without C++ objects so that the long jump of a libpng
// error skips no destructor. `rows` points at the rows in top-to-bottom order.
bool EncodePng(FILE* file, png_uint_32 width, png_uint_32 height, png_bytepp rows) {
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
    png_write_info(png, info);
    png_set_bgr(png);  // bitmap pixels are blue, green, red, alpha
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WriteBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error) {
    BITMAP bm{};
    if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) < static_cast<int>(sizeof bm) || !bm.bmBits) {
        *error = "not a bitmap";
        return false;
    }
    if (bm.bmBitsPixel != 32 || bm.bmWidth <= 0 || bm.bmHeight == 0 || bm.bmWidthBytes < bm.bmWidth * 4) {
        *error = "not a 32-bit bitmap";
        return false;
    }
    const bool bottomUp = bm.bmHeight > 0;
    const LONG height = bottomUp ? bm.bmHeight : -bm.bmHeight;
    auto* bits = static_cast<png_bytep>(bm.bmBits);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (LONG y = 0; y < height; ++y) {
        LONG stored = bottomUp ? height - 1 - y : y;
        rows[static_cast<size_t>(y)] = bits + static_cast<size_t>(stored) * static_cast<size_t>(bm.bmWidthBytes);
    }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot create " + path;
        return false;
    }
    bool ok = EncodePng(file, static_cast<png_uint_32>(bm.bmWidth), static_cast<png_uint_32>(height), rows.data());
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::remove(path.c_str());
        *error = "cannot write " + path;
    }
    return ok;
}
