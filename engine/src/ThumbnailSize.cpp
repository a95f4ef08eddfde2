// Thumbnail sizing in exact integer arithmetic: the aspect a = (sarNum * W) / (sarDen * H) is
// kept as the fraction p / q, so no size depends on rounding, and every product fits its type.
#include "ThumbnailSize.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ffmpeg_owners.h"

namespace {

// Sides beyond this are hostile; clamping keeps every later product in range.
constexpr int64_t kMaxSide = int64_t{1} << 30;

int32_t ClampSide(int64_t side) {
    return static_cast<int32_t>(std::clamp<int64_t>(side, 1, kMaxSide));
}

// trunc(a * b / c) for positive a, b, c without overflow.
int64_t MulDiv(uint64_t a, uint64_t b, uint64_t c) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    const unsigned __int128 quotient = product / c;
    return quotient > static_cast<unsigned __int128>(kMaxSide) ? kMaxSide : static_cast<int64_t>(quotient);
}

// A decimal dimension from stream metadata, or 0 when it is missing or not a sane number.
int32_t MetadataDimension(const AVStream* stream, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, AV_DICT_MATCH_CASE);
    if (!entry || !entry->value) return 0;
    char* end = nullptr;
    const long value = std::strtol(entry->value, &end, 10);
    if (end == entry->value || value <= 0 || value > kMaxSide) return 0;
    return static_cast<int32_t>(value);
}

}  // namespace

bool ComputeThumbnailSize(int32_t width, int32_t height, int32_t sarNum, int32_t sarDen, uint32_t edge,
                          ThumbnailSize* size) {
    if (width <= 0 || height <= 0) return false;
    int64_t num = sarNum;
    int64_t den = sarDen;
    if (num <= 0 || den <= 0) num = den = 1;

    // Display aspect p / q; the pixel shape stretches the side it makes longer.
    const uint64_t p = static_cast<uint64_t>(num) * static_cast<uint64_t>(width);
    const uint64_t q = static_cast<uint64_t>(den) * static_cast<uint64_t>(height);
    int64_t displayWidth = width;
    int64_t displayHeight = height;
    if (num < den) {
        displayHeight = MulDiv(static_cast<uint64_t>(den), static_cast<uint64_t>(height), static_cast<uint64_t>(num));
    } else if (num > den) {
        displayWidth = MulDiv(static_cast<uint64_t>(num), static_cast<uint64_t>(width), static_cast<uint64_t>(den));
    }

    int64_t resultWidth = 0;
    int64_t resultHeight = 0;
    const int64_t s = edge;
    if (p > q) {  // landscape
        if (s > displayWidth) {
            resultWidth = displayWidth;
            resultHeight = displayHeight;
        } else {
            resultWidth = s;
            resultHeight = MulDiv(static_cast<uint64_t>(s), q, p);
        }
    } else {  // portrait or square
        if (s > displayHeight) {
            resultWidth = displayWidth;
            resultHeight = displayHeight;
        } else {
            resultWidth = MulDiv(static_cast<uint64_t>(s), p, q);
            resultHeight = s;
        }
    }
    size->width = ClampSide(resultWidth);
    size->height = ClampSide(resultHeight);
    return true;
}

bool ComputeThumbnailSize(const AVStream* stream, uint32_t edge, ThumbnailSize* size) {
    if (!stream || !stream->codecpar) return false;
    const AVCodecParameters* parameters = stream->codecpar;
    int32_t width = parameters->width;
    int32_t height = parameters->height;
    if (parameters->codec_id == AV_CODEC_ID_RV40) {
        if (const int32_t rmWidth = MetadataDimension(stream, "rm_width")) {
            width = rmWidth;
            if (const int32_t rmHeight = MetadataDimension(stream, "rm_height")) height = rmHeight;
        }
    }
    const AVRational sar =
        stream->sample_aspect_ratio.num != 0 ? stream->sample_aspect_ratio : parameters->sample_aspect_ratio;
    return ComputeThumbnailSize(width, height, sar.num, sar.den, edge, size);
}
