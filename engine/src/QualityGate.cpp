// Luminance as an integer sum of rounded BT.709 luma; entropy as the size of a PNG encoding.
#include "engine/QualityGate.h"

#include <cstdint>
#include <vector>

#include "engine/FrameImage.h"
#include "engine/Log.h"
#include "pngfile/PngFile.h"

namespace {

// Only the size of the encoding matters, so the sink counts the bytes instead of keeping them.
bool CountBytes(void* context, const uint8_t*, size_t size) {
    *static_cast<uint64_t*>(context) += size;
    return true;
}
// The PNG signature is not part of what the picture holds.
constexpr uint64_t kSignatureBytes = 8;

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
    std::vector<const uint8_t*> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = image.bitmapBits + static_cast<size_t>(y) * width * 4;
    uint64_t size = 0;
    if (!EncodeBgraPng(width, height, rows.data(), CountBytes, &size) || size < kSignatureBytes) return -1.0;
    return static_cast<double>(size - kSignatureBytes) / (static_cast<double>(width) * height * 4.0);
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
