// PNG encoding through libpng, into a sink of the caller's.
#include "PngCodec.h"

namespace pngfile {
namespace {

struct SinkTarget {
    PngSink sink;
    void* context;
};

void WriteToSink(png_structp png, png_bytep bytes, size_t length) {
    const auto* target = static_cast<const SinkTarget*>(png_get_io_ptr(png));
    if (!target->sink(target->context, bytes, length)) png_error(png, "the sink refused the bytes");
}
void FlushNothing(png_structp) {}

}  // namespace

bool EncodePng(PngSink sink, void* context, png_uint_32 width, png_uint_32 height, const uint8_t* const* rows,
               const png_text* text, int textCount) {
    SinkTarget target{sink, context};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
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
    png_set_write_fn(png, &target, WriteToSink, FlushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // libpng takes non-const pointers but only copies the text, and each row before its BGR swap.
    if (textCount > 0) png_set_text(png, info, const_cast<png_textp>(text), textCount);
    png_write_info(png, info);
    png_set_bgr(png);  // bitmap pixels are blue, green, red, alpha
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace pngfile

bool EncodeBgraPng(uint32_t width, uint32_t height, const uint8_t* const* rows, PngSink sink, void* context) {
    return pngfile::EncodePng(sink, context, width, height, rows, nullptr, 0);
}
