// Owners of the FFmpeg objects the picture codec makes: one unique_ptr alias per type.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace peekora::picture {

// Calls a free function that takes either T* or T** (and then clears the caller's pointer).
template <auto Free>
struct FfmpegDeleter {
    template <typename T>
    void operator()(T* p) const {
        if constexpr (std::is_invocable_v<decltype(Free), T**>) {
            Free(&p);
        } else {
            Free(p);
        }
    }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, FfmpegDeleter<avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, FfmpegDeleter<av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, FfmpegDeleter<av_packet_free>>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FfmpegDeleter<avformat_close_input>>;
using ScalerPtr = std::unique_ptr<SwsContext, FfmpegDeleter<sws_freeContext>>;

// The I/O context and its buffer: the buffer is freed as it is at the end, since probing
// may have replaced the one first given.
struct IoContextDeleter {
    void operator()(AVIOContext* io) const {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;

}  // namespace peekora::picture
