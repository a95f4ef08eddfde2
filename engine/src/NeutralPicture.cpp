// Fills new decoded pictures with neutral grey before the decoder writes them.
#include "NeutralPicture.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

constexpr uint8_t kMiddle = 0x80;

// True for layouts whose every byte is one 8-bit colour component, so that filling the planes
// with the middle value gives grey: no palette, bit fields, alpha or hardware surface.
bool BytesAreComponents(const AVPixFmtDescriptor* descriptor) {
    if (!descriptor) return false;
    constexpr uint64_t kRefused =
        AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_ALPHA;
    if (descriptor->flags & kRefused) return false;
    for (int i = 0; i < descriptor->nb_components; ++i) {
        const AVComponentDescriptor& component = descriptor->comp[i];
        if (component.depth != 8 || component.shift != 0) return false;
    }
    return descriptor->nb_components > 0;
}

void FillNeutral(AVFrame* frame) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!BytesAreComponents(descriptor) || frame->width <= 0 || frame->height <= 0) return;
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->data[plane]; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int rows = chroma && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB)
                             ? AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h)
                             : frame->height;
        const int lineSize = frame->linesize[plane];
        // A negative line size would mean rows stored upwards; FFmpeg's own buffers never are.
        if (lineSize <= 0) return;
        for (int row = 0; row < rows; ++row)
            std::memset(frame->data[plane] + static_cast<ptrdiff_t>(row) * lineSize, kMiddle,
                        static_cast<size_t>(lineSize));
    }
}

}  // namespace

int GetNeutralPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    const int result = avcodec_default_get_buffer2(context, frame, flags);
    if (result >= 0 && context->codec_type == AVMEDIA_TYPE_VIDEO) FillNeutral(frame);
    return result;
}
