// Luminance as an integer sum of rounded BT.709 luma; entropy as the size of a PNG encoding.
#include "engine/QualityGate.h"

#include <png.h>
#include <setjmp.h>

#include <cstdint>
#include <vector>

#include "engine/FrameImage.h"
#include "engine/Log.h"

namespace {

// Only the size of the encoding matters, so the sink counts the bytes instead of keeping them.
struct ByteCounter {
    uint64_t size = 0;
};

void CountBytes(png_structp png, png_bytep, png_size_t length) {
    static_cast<ByteCounter*>(png_get_io_ptr(png))->size += length;
}
void FlushNothing(png_structp) {}
void QuietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void QuietWarning(png_structp, png_const_charp) {}

// The whole libpng session; libpng reports errors by a long jump back here, so nothing in this
// function has a destructor. Rows are read in place: libpng copies each row before its BGR swap.
bool EncodePng(png_bytepp rows, uint32_t width, uint32_t height, ByteCounter* counter) {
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
    png_set_write_fn(png, counter, CountBytes, FlushNothing);
    png_set_sig_bytes(png, 8);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

double MeasureLuminance(const FrameImage& image) {
    if (!image.bitmapBits || image.bitmapWidth <= 0 || image.bitmapHeight <= 0) return -1.0;
    const uint64_t count = static_cast<uint64_t>(image.bitmapWidth) * static_cast<uint64_t>(image.bitmapHeight);
    const uint8_t* pixel = image.bitmapBits;
    uint64_t sum = 0;
    // trunc(0.2126 R + 0.7152 G + 0.0722 B + 0.5) in exact integer form.
    for (uint64_t i = 0; i < count; ++i, pixel += 4) {
        sum += (722u * pixel[0] + 7152u * pixel[1] + 2126u * pixel[2] + 5000u) / 10000u;
    }
    return static_cast<double>(sum / count) / 255.0;
}

double MeasureEntropy(const FrameImage& image) {
    if (!image.bitmapBits || image.bitmapWidth <= 0 || image.bitmapHeight <= 0) return -1.0;
    // The bitmap's own row length: for the turning orientations it is the picture's height.
    const uint32_t width = static_cast<uint32_t>(image.bitmapWidth);
    const uint32_t height = static_cast<uint32_t>(image.bitmapHeight);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = image.bitmapBits + static_cast<size_t>(y) * width * 4;
    ByteCounter counter;
    if (!EncodePng(rows.data(), width, height, &counter)) return -1.0;
    return static_cast<double>(counter.size) / (static_cast<double>(width) * height * 4.0);
}

bool PassesQualityGate(const FrameImage& image) {
    const EngineSettings& settings = image.settings;
    if (settings.Luminance) {
        const double luminance = MeasureLuminance(image);
        LogMessage(L"Luminance = %f", luminance);
        if (luminance <= settings.LuminanceLowerLimit || luminance >= settings.LuminanceUpperLimit) return false;
    }
    if (settings.Entropy) {
        const double entropy = MeasureEntropy(image);
        LogMessage(L"Entropy = %f", entropy);
        if (entropy <= settings.EntropyLowerLimit) return false;
    }
    return true;
}
