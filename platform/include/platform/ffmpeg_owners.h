// Owners of FFmpeg objects, for the runtime's picture codec and the engine alike: one generic
// deleter that calls a free function taking either T* or T**, and one std::unique_ptr alias per
// FFmpeg type the system holds. Include only where FFmpeg's headers are available.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <type_traits>

namespace peekora {

template <auto Free>
struct FfmpegDeleter {
    template <typename T>
    void operator()(T* object) const {
        // T* first: a function taking void* (av_free) accepts a T** as well, and must be given
        // the object, not the address of this local copy.
        if constexpr (std::is_invocable_v<decltype(Free), T*>) {
            Free(object);
        } else {
            Free(&object);
        }
    }
};

// An I/O context made with an av_malloc'ed buffer: FFmpeg may have swapped that buffer for
// another during probing, so the buffer is freed as it is at the end.
inline void FreeIoContext(AVIOContext** context) {
    if (*context) av_freep(&(*context)->buffer);
    avio_context_free(context);
}

using PacketPtr = std::unique_ptr<AVPacket, FfmpegDeleter<av_packet_free>>;
using FramePtr = std::unique_ptr<AVFrame, FfmpegDeleter<av_frame_free>>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, FfmpegDeleter<avcodec_free_context>>;
// An opened demuxer. FFmpeg frees the context itself when avformat_open_input fails: release it
// before the call and adopt what the call leaves.
using FormatContextPtr = std::unique_ptr<AVFormatContext, FfmpegDeleter<avformat_close_input>>;
using IoContextPtr = std::unique_ptr<AVIOContext, FfmpegDeleter<FreeIoContext>>;
using ScalerPtr = std::unique_ptr<SwsContext, FfmpegDeleter<sws_freeContext>>;
using AvMemoryPtr = std::unique_ptr<uint8_t, FfmpegDeleter<av_free>>;

}  // namespace peekora
