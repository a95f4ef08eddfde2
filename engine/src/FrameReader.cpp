// The reading loop: packets of the selected stream are decoded, each picture is scaled to the
// thumbnail size, rendered into a bitmap in the handler's orientation and judged by the quality
// gate until one is taken or the input ends.
#include "FaultGuard.h"
#include "FfmpegPtr.h"
#include "FrameImage.h"
#include "QualityGate.h"
#include "Scaler.h"
#include "ThumbnailDib.h"
#include "ThumbnailSize.h"
#include "engine/Log.h"
#include "engine/MediaInput.h"
#include "engine/ThumbnailProvider.h"

namespace {

// A thumbnail larger than this is refused before anything is allocated.
constexpr int64_t kMaxThumbnailPixels = int64_t{1} << 26;

constexpr const wchar_t* kDecodeFault = L"Access Violation exception while calling avcodec_decode_video2.";

struct ReadLoop {
    AVFormatContext* formatContext = nullptr;
    AVCodecContext* codecContext = nullptr;
    AVFrame* decodedFrame = nullptr;
    int streamIndex = -1;
    AVPacketPtr packet;
    int lastRead = 0;
    // The decoder may hold further pictures of what it was given last (at the start of a loop:
    // of an earlier loop on the same input).
    bool pending = true;
    bool ended = false;  // the demuxer reached the end; the decoder has been told so
};

// Takes the next picture the decoder holds: 0 with a picture, else EAGAIN, EOF or an error.
// False when the decoder faulted.
bool ReceivePicture(ReadLoop& loop, int* result) {
    AVCodecContext* context = loop.codecContext;
    AVFrame* frame = loop.decodedFrame;
    return Guarded(kDecodeFault, [&] { *result = avcodec_receive_frame(context, frame); });
}

// Reads one packet and decodes it when it belongs to the selected stream. One packet may give
// several pictures: they are handed out by the following calls before the next packet is read.
// At the end of the input the decoder gives up the pictures it still holds; the end-of-file
// code comes after them.
int ReadAndDecode(ReadLoop& loop, bool* gotPicture, bool* faulted) {
    *faulted = false;
    *gotPicture = false;
    if (loop.pending) {
        int received = 0;
        if (!ReceivePicture(loop, &received)) {
            *faulted = true;
            return -1;
        }
        if (received == 0) {
            *gotPicture = true;
            return loop.ended ? 0 : loop.lastRead;
        }
        loop.pending = false;
    }
    if (loop.ended) return loop.lastRead;

    AVPacket* packet = loop.packet.get();
    av_packet_unref(packet);
    int readResult = 0;
    AVFormatContext* formatContext = loop.formatContext;
    if (!Guarded(L"Access Violation exception while calling av_read_frame.",
                 [&] { readResult = av_read_frame(formatContext, packet); })) {
        *faulted = true;
        return -1;
    }
    loop.lastRead = readResult;
    if (readResult == AVERROR_EOF) {
        loop.ended = true;
        AVCodecContext* context = loop.codecContext;
        int sent = 0;
        if (!Guarded(kDecodeFault, [&] { sent = avcodec_send_packet(context, nullptr); })) {
            *faulted = true;
            return -1;
        }
        loop.pending = sent >= 0;
        return loop.pending ? ReadAndDecode(loop, gotPicture, faulted) : readResult;
    }
    if (readResult < 0 || packet->stream_index != loop.streamIndex) return readResult;

    AVCodecContext* context = loop.codecContext;
    int sent = 0;
    if (!Guarded(kDecodeFault, [&] { sent = avcodec_send_packet(context, packet); })) {
        *faulted = true;
        return -1;
    }
    if (sent < 0) return readResult;  // a packet the decoder refuses is skipped
    int received = 0;
    if (!ReceivePicture(loop, &received)) {
        *faulted = true;
        return -1;
    }
    *gotPicture = received == 0;
    loop.pending = *gotPicture;
    return readResult;
}

// Scales, renders and judges one picture. The bitmap when it is taken, else null.
HBITMAP ProcessFrame(ThumbnailProvider& provider, SwsContext** scaler, const AVFrame* decoded, AVFrame* destination,
                     int32_t width, int32_t height) {
    GetScaler(scaler, decoded, width, height, provider.settings.ScalingMethod);
    if (!ScaleFrame(*scaler, decoded, destination)) {
        ++provider.rejectCount;
        LogMessage(L"Couldn't read frame, probably because of a corrupt file.");
        return nullptr;
    }
    FrameImage image(destination->data[0], width, height, destination->linesize[0], provider.settings);
    RenderOriented(provider.orientation, image);
    if (!image.bitmap) return nullptr;
    if (provider.frameMode && provider.rejectCount < image.settings.MaxRetryCount && !PassesQualityGate(image)) {
        ++provider.rejectCount;
        return nullptr;  // the record deletes the bitmap
    }
    LogMessage(L"Got the selected thumbnail");
    return image.ReleaseBitmap();
}

int32_t RunReadLoop(MediaInput& input, ThumbnailProvider& provider, uint32_t edge, HBITMAP* bitmap, bool* faulted,
                    bool ignoreKeyFrameRule) {
    ThumbnailSize size;
    if (!ComputeThumbnailSize(input.selectedStream, edge, &size)) return AVERROR_INVALIDDATA;
    if (int64_t{size.width} * size.height > kMaxThumbnailPixels) return AVERROR(ENOMEM);

    AVFramePtr destination(av_frame_alloc());
    if (!destination) return AVERROR(ENOMEM);
    destination->format = AV_PIX_FMT_BGRA;
    destination->width = size.width;
    destination->height = size.height;
    if (const int result = av_frame_get_buffer(destination.get(), 32); result < 0) return result;

    ReadLoop loop;
    loop.formatContext = input.formatContext;
    loop.codecContext = input.codecContext;
    loop.decodedFrame = input.decodedFrame;
    loop.streamIndex = input.streamIndex;
    loop.packet.reset(av_packet_alloc());
    if (!loop.packet) return AVERROR(ENOMEM);

    struct ScalerOwner {
        SwsContext* context = nullptr;
        ~ScalerOwner() { sws_freeContext(context); }
    } scaler;

    provider.rejectCount = 0;
    bool firstPicture = true;
    for (;;) {
        bool gotPicture = false;
        const int result = ReadAndDecode(loop, &gotPicture, faulted);
        if (result < 0) return result;
        if (!gotPicture) continue;
        if (firstPicture) {
            if (!ignoreKeyFrameRule && input.decodedFrame->key_frame == 0) {
                LogMessage(L"Initial frame from video stream isn't a key frame. Invalidate current reading loop.");
                return AVERROR_INVALIDDATA;
            }
            firstPicture = false;
        }
        *bitmap =
            ProcessFrame(provider, &scaler.context, input.decodedFrame, destination.get(), size.width, size.height);
        if (*bitmap) return result;
    }
}

}  // namespace

int32_t MediaInput::ReadThumbnail(ThumbnailProvider& provider, uint32_t edge, HBITMAP* bitmap, bool* faulted,
                                  bool ignoreKeyFrameRule) {
    bool faultedHere = false;
    if (!faulted) faulted = &faultedHere;
    *faulted = false;
    if (!bitmap) return AVERROR(EINVAL);
    *bitmap = nullptr;
    if (!formatContext || !selectedStream || !decodedFrame || !codecContext || !avcodec_is_open(codecContext)) {
        return AVERROR(EINVAL);
    }
    try {
        return RunReadLoop(*this, provider, edge, bitmap, faulted, ignoreKeyFrameRule);
    } catch (...) {
        if (*bitmap) DeleteObject(*bitmap);
        *bitmap = nullptr;
        return AVERROR(ENOMEM);
    }
}
