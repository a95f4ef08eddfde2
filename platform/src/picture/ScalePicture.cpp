// ScalePicture: bicubic resampling of a BGRA picture with swscale. Pictures with
// transparency are resampled premultiplied, so the colour of invisible pixels cannot bleed
// into visible ones, and are returned with straight alpha again.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/ffmpeg_owners.h"
#include "platform/picture.h"

namespace peekora {
namespace {


// Stops at the first pixel whose alpha is not 255. A fully opaque picture is scanned whole and
// then skips the premultiply round trip.
bool HasTransparency(const Picture& picture) {
    const BYTE* p = picture.bgra.data();
    const size_t count = size_t{picture.width} * picture.height;
    for (size_t i = 0; i < count; ++i)
        if (p[i * 4 + 3] != 255) return true;
    return false;
}

// Rounds colour*alpha/255. Example: colour 200 at alpha 128 becomes 100.
void Premultiply(BYTE* row, UINT width) {
    for (UINT x = 0; x < width; ++x, row += 4) {
        const unsigned a = row[3];
        for (int c = 0; c < 3; ++c) row[c] = static_cast<BYTE>((row[c] * a + 127) / 255);
    }
}

// Rounds colour*255/alpha, capped at 255 because filtering can leave colour above alpha. Example:
// 100 at alpha 128 becomes 199; alpha 0 gives black, and opaque pixels are left as they are.
void Unpremultiply(BYTE* row, UINT width) {
    for (UINT x = 0; x < width; ++x, row += 4) {
        const unsigned a = row[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c)
            row[c] = a == 0 ? 0 : static_cast<BYTE>(std::min(255u, (row[c] * 255u + a / 2) / a));
    }
}

// Returns null when either the frame or its aligned buffer cannot be allocated.
FramePtr MakeBgraFrame(UINT width, UINT height) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = static_cast<int>(width);
    frame->height = static_cast<int>(height);
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
}

}  // namespace

HRESULT ScalePicture(const Picture& in, UINT width, UINT height, Picture* out) {
    if (!out) return E_POINTER;
    // The input must be non-empty with exactly width*height*4 bytes, and the target size must be
    // non-zero.
    if (in.width == 0 || in.height == 0 || in.bgra.size() != size_t{in.width} * in.height * 4 || width == 0 ||
        height == 0)
        return E_INVALIDARG;
    // Division keeps the area test free of overflow, as in TooLarge.
    if (height > kMaxPicturePixels / width) return E_OUTOFMEMORY;
    try {
        // An unchanged size is copied rather than resampled.
        if (width == in.width && height == in.height) {
            *out = in;
            return S_OK;
        }
        const bool premultiplied = HasTransparency(in);
        // swscale reads and writes aligned, padded pictures; the packed rows are copied in and out.
        FramePtr source = MakeBgraFrame(in.width, in.height);
        FramePtr target = MakeBgraFrame(width, height);
        if (!source || !target) return E_OUTOFMEMORY;
        const size_t inRow = size_t{in.width} * 4;
        for (UINT y = 0; y < in.height; ++y) {
            BYTE* row = source->data[0] + static_cast<ptrdiff_t>(source->linesize[0]) * y;
            std::memcpy(row, in.bgra.data() + inRow * y, inRow);
            // Premultiplies the frame copy, leaving `in` untouched.
            if (premultiplied) Premultiply(row, in.width);
        }
        ScalerPtr scaler(sws_getContext(static_cast<int>(in.width), static_cast<int>(in.height), AV_PIX_FMT_BGRA,
                                        static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_BGRA,
                                        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                        nullptr));
        if (!scaler) return E_FAIL;
        if (sws_scale(scaler.get(), source->data, source->linesize, 0, static_cast<int>(in.height), target->data,
                      target->linesize) <= 0)
            return E_FAIL;

        Picture result;
        result.width = width;
        result.height = height;
        const size_t outRow = size_t{width} * 4;
        result.bgra.resize(outRow * height);
        for (UINT y = 0; y < height; ++y) {
            BYTE* row = result.bgra.data() + outRow * y;
            std::memcpy(row, target->data[0] + static_cast<ptrdiff_t>(target->linesize[0]) * y, outRow);
            if (premultiplied) Unpremultiply(row, width);
        }
        *out = std::move(result);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace peekora
