// Ownership of FFmpeg objects: one generic deleter that calls a free function taking either
// T* or T**, and one std::unique_ptr alias per FFmpeg type the engine holds.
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

template <auto FreeFunction>
struct FfmpegDeleter {
    template <typename T>
    void operator()(T* object) const {
        // A function taking void* accepts both forms; it frees the object itself.
        if constexpr (std::is_invocable_v<decltype(FreeFunction), T*>) {
            FreeFunction(object);
        } else {
            FreeFunction(&object);
        }
    }
};

// An I/O context made by the engine: its buffer is av_malloc'ed, and FFmpeg may have swapped
// it for another during probing, so the buffer is freed as it is at the end.
inline void FreeIoContext(AVIOContext** context) {
    if (*context) av_freep(&(*context)->buffer);
    avio_context_free(context);
}

using AVPacketPtr = std::unique_ptr<AVPacket, FfmpegDeleter<av_packet_free>>;
using AVFramePtr = std::unique_ptr<AVFrame, FfmpegDeleter<av_frame_free>>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, FfmpegDeleter<avcodec_free_context>>;
using AVIOContextPtr = std::unique_ptr<AVIOContext, FfmpegDeleter<FreeIoContext>>;
using SwsContextPtr = std::unique_ptr<SwsContext, FfmpegDeleter<sws_freeContext>>;
using AvMemoryPtr = std::unique_ptr<uint8_t, FfmpegDeleter<av_free>>;
