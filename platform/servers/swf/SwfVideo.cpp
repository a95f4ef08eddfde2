// Video decoding. Every FFmpeg call that reads the movie's bytes runs inside the runtime's fault
// guard; a decoder that faulted is abandoned (its state cannot be trusted, not even to free it).
#include "SwfVideo.h"

#include <cstring>
#include <vector>

#include "SwfBits.h"
#include "platform/faultguard.h"
#include "platform/ffmpeg_owners.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace swf {
namespace {

AVCodecID CodecOf(uint8_t codec) {
    switch (codec) {
        case 2:
            return AV_CODEC_ID_FLV1;
        case 3:
            return AV_CODEC_ID_FLASHSV;
        case 4:
            return AV_CODEC_ID_VP6F;
        case 5:
            return AV_CODEC_ID_VP6A;
        case 6:
            return AV_CODEC_ID_FLASHSV2;
        case 7:
            return AV_CODEC_ID_H264;
        default:
            return AV_CODEC_ID_NONE;
    }
}

// The guarded part of one decode: plain data only, since a fault leaves it without unwinding.
struct DecodeCall {
    AVCodecContext* context;
    AVPacket* packet;
    AVFrame* frame;
    int received;
};

void DecodeGuarded(void* opaque) {
    auto* call = static_cast<DecodeCall*>(opaque);
    call->received = AVERROR(EAGAIN);
    if (avcodec_send_packet(call->context, call->packet) < 0) return;
    // Every picture the packet lets out, so the decoder never refuses the next packet; the frame
    // keeps the newest (a failed receive leaves it as it was).
    AVFrame* scratch = av_frame_alloc();
    if (scratch == nullptr) return;
    while (avcodec_receive_frame(call->context, scratch) >= 0) {
        av_frame_unref(call->frame);
        av_frame_move_ref(call->frame, scratch);
        call->received = 0;
    }
    av_frame_free(&scratch);
}

struct ScaleCall {
    SwsContext* scaler;
    const AVFrame* frame;
    uint8_t* target;
    int stride;
};

void ScaleGuarded(void* opaque) {
    auto* call = static_cast<ScaleCall*>(opaque);
    uint8_t* planes[4] = {call->target, nullptr, nullptr, nullptr};
    int strides[4] = {call->stride, 0, 0, 0};
    sws_scale(call->scaler, call->frame->data, call->frame->linesize, 0, call->frame->height, planes, strides);
}

// A Sorenson H.263 picture head: after the 17-bit start code, a 5-bit version and an 8-bit
// picture number comes a 3-bit size code (8-bit (0) or 16-bit (1) width and height follow, or 2
// to 6 name a fixed size), then the picture type, 0 for a key picture.
struct SorensonHead {
    int width = 0, height = 0;
    uint32_t type = 0;
};

bool ReadSorensonHead(std::span<const uint8_t> packet, SorensonHead* head) {
    static constexpr int kFixed[5][2] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    BitReader bits(packet);
    if (bits.Bits(17) != 1) return false;
    bits.Bits(13);
    const uint32_t size = bits.Bits(3);
    if (size == 7) return false;
    if (size <= 1) {
        const int n = size == 0 ? 8 : 16;
        head->width = static_cast<int>(bits.Bits(n));
        head->height = static_cast<int>(bits.Bits(n));
    } else {
        head->width = kFixed[size - 2][0];
        head->height = kFixed[size - 2][1];
    }
    head->type = bits.Bits(2);
    return !bits.Failed();
}

}  // namespace

VideoConversion ConvertVideoPicture(const AVFrame* frame, SwsContext** scaler, SurfacePtr* picture) {
    const int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxBitmapPixels) return VideoConversion::Failed;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (descriptor == nullptr) return VideoConversion::Failed;
    *scaler = sws_getCachedContext(*scaler, width, height, format, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    if (*scaler == nullptr) return VideoConversion::Failed;
    if (!*picture || cairo_image_surface_get_width(picture->get()) != width ||
        cairo_image_surface_get_height(picture->get()) != height) {
        *picture = MakeSurface(width, height);
        if (!*picture) return VideoConversion::Failed;
    }
    // The scaler's vector code writes past the end of short rows, so it writes into rows padded
    // to 64 bytes and more, with a spare row, and the picture is copied from there.
    const int stride = (width * 4 + 63) / 64 * 64 + 64;
    std::vector<uint8_t> scratch(size_t(stride) * (height + 1));
    ScaleCall scale{*scaler, frame, scratch.data(), stride};
    if (!peekora::RunGuarded(ScaleGuarded, &scale)) {
        picture->reset();
        return VideoConversion::Faulted;
    }
    cairo_surface_flush(picture->get());
    uint8_t* pixels = cairo_image_surface_get_data(picture->get());
    const int pictureStride = cairo_image_surface_get_stride(picture->get());
    // The scaler writes straight alpha; cairo takes it premultiplied. A picture without an alpha
    // plane (all but VP6A) is opaque.
    const bool hasAlpha = (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = scratch.data() + size_t(y) * stride;
        uint8_t* row = pixels + size_t(y) * pictureStride;
        for (int x = 0; x < width; ++x) {
            const uint8_t* in = from + x * 4;
            uint8_t* pixel = row + x * 4;
            const int alpha = hasAlpha ? in[3] : 255;
            for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((in[c] * alpha + 127) / 255);
            pixel[3] = static_cast<uint8_t>(alpha);
        }
    }
    cairo_surface_mark_dirty(picture->get());
    return VideoConversion::Done;
}

bool ReadSorensonPictureSize(std::span<const uint8_t> packet, int* width, int* height) {
    SorensonHead head;
    if (!ReadSorensonHead(packet, &head)) return false;
    *width = head.width;
    *height = head.height;
    return true;
}

bool ReadVideoStreamInfo(std::span<const uint8_t> data, VideoStreamInfo* info) {
    BitReader bits(data);
    info->frameCount = bits.U16();
    info->width = bits.U16();
    info->height = bits.U16();
    const uint8_t flags = bits.U8();
    info->smoothing = flags & 1;
    info->codec = bits.U8();
    return !bits.Failed();
}

VideoDecoder::VideoDecoder(const VideoStreamInfo& info) : info_(info) {}

VideoDecoder::~VideoDecoder() {
    if (broken_) return;
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

void VideoDecoder::Abandon() {
    broken_ = true;
    context_ = nullptr;
    frame_ = nullptr;
    scaler_ = nullptr;
    picture_.reset();
}

bool VideoDecoder::Open() {
    if (context_ != nullptr) return true;
    if (int64_t{info_.width} * info_.height > kMaxBitmapPixels) return false;
    const AVCodec* codec = avcodec_find_decoder(CodecOf(info_.codec));
    if (codec == nullptr) return false;
    peekora::CodecContextPtr context(avcodec_alloc_context3(codec));
    peekora::FramePtr frame(av_frame_alloc());
    if (!context || !frame) return false;
    context->width = info_.width;
    context->height = info_.height;
    context->thread_count = 1;
    // The decoder refuses a larger picture before it allocates one.
    context->max_pixels = kMaxBitmapPixels;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return false;
    context_ = context.release();
    frame_ = frame.release();
    return true;
}

// Only a Sorenson picture says in its head whether it is a key picture; other codecs are decoded
// from their first frame.
bool VideoDecoder::IsKeyFrame(std::span<const uint8_t> packet) const {
    SorensonHead head;
    return info_.codec == 2 && ReadSorensonHead(packet, &head) && head.type == 0;
}

bool VideoDecoder::DecodePacket(std::span<const uint8_t> data) {
    if (info_.codec == 2) {
        // A Sorenson picture says its size in its head: one too large is not decoded.
        int width = 0, height = 0;
        if (!ReadSorensonPictureSize(data, &width, &height) || int64_t{width} * height > kMaxBitmapPixels) return false;
    }
    peekora::PacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(data.size())) < 0) return false;
    std::memcpy(packet->data, data.data(), data.size());
    DecodeCall call{context_, packet.get(), frame_, AVERROR(EAGAIN)};
    if (!peekora::RunGuarded(DecodeGuarded, &call)) {
        Abandon();
        return false;
    }
    if (call.received < 0) return false;
    const VideoConversion result = ConvertVideoPicture(frame_, &scaler_, &picture_);
    if (result == VideoConversion::Faulted) Abandon();
    return result == VideoConversion::Done;
}

cairo_surface_t* VideoDecoder::PictureAt(const std::map<uint16_t, std::span<const uint8_t>>& packets, uint16_t number,
                                         const Deadline& deadline) {
    if (broken_ || !Open()) return nullptr;
    auto target = packets.upper_bound(number);
    if (target == packets.begin()) return nullptr;
    --target;
    if (target->first == lastDecoded_) return picture_.get();
    // Back to the key frame that starts the target's group, or to the first frame.
    auto start = target;
    int steps = 0;
    while (start != packets.begin() && !IsKeyFrame(start->second) && steps < kMaxVideoDecodes) {
        --start;
        ++steps;
    }
    if (lastDecoded_ >= start->first && lastDecoded_ < target->first) {
        start = packets.upper_bound(static_cast<uint16_t>(lastDecoded_));
    } else {
        avcodec_flush_buffers(context_);
        lastDecoded_ = -1;
    }
    bool any = lastDecoded_ >= 0;
    for (auto it = start;; ++it) {
        if (deadline.Passed() || broken_) break;
        if (DecodePacket(it->second)) any = true;
        if (broken_) return nullptr;
        lastDecoded_ = it->first;
        if (it == target) break;
    }
    return any && picture_ ? picture_.get() : nullptr;
}

}  // namespace swf
