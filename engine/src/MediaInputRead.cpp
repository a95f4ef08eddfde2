// The reading loop: packets of the selected stream are decoded, each picture is scaled to the
// thumbnail size, rendered into a bitmap in the handler's orientation and judged by the quality
// gate until one is taken or the input ends.
#include "FaultGuard.h"
#include "Scaler.h"
#include "ThumbnailSize.h"
#include "engine/FrameImage.h"
#include "engine/Log.h"
#include "engine/MediaInput.h"
#include "engine/QualityGate.h"
#include "engine/ThumbnailDib.h"
#include "engine/ThumbnailProvider.h"
#include "platform/ffmpeg_owners.h"

namespace {

// A thumbnail larger than this is refused before anything is allocated.
constexpr int64_t kMaxThumbnailPixels = int64_t{1} << 26;

constexpr const wchar_t* kDecodeFault = L"Access Violation exception while calling avcodec_decode_video2.";

struct ReadLoop {
    AVFormatContext* formatContext = nullptr;
    AVCodecContext* codecContext = nullptr;
    AVFrame* decodedFrame = nullptr;
    int streamIndex = -1;
    peekora::PacketPtr packet;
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
HBITMAP ProcessFrame(ThumbnailProvider& provider, peekora::ScalerPtr& scaler, const AVFrame* decoded,
                     AVFrame* destination, int32_t width, int32_t height) {
    GetScaler(scaler, decoded, width, height, provider.Settings().ScalingMethod);
    if (!ScaleFrame(scaler.get(), decoded, destination)) {
        provider.CountRejection();
        LogMessage(L"Couldn't read frame, probably because of a corrupt file.");
        return nullptr;
    }
    FrameImage image(destination->data[0], width, height, destination->linesize[0], provider.Settings());
    RenderOriented(provider.Orientation(), image);
    if (!image.bitmap) return nullptr;
    if (provider.FrameMode() && provider.RejectCount() < image.settings.MaxRetryCount && !PassesQualityGate(image)) {
        provider.CountRejection();
        return nullptr;  // the record deletes the bitmap
    }
    LogMessage(L"Got the selected thumbnail");
    return image.ReleaseBitmap();
}

// The BGRA picture each decoded picture is scaled into, of the thumbnail size.
struct Destination {
    ThumbnailSize size;
    peekora::FramePtr frame;
};

int AllocateDestination(const AVStream* stream, uint32_t edge, Destination* destination) {
    if (!ComputeThumbnailSize(stream, edge, &destination->size)) return AVERROR_INVALIDDATA;
    if (int64_t{destination->size.width} * destination->size.height > kMaxThumbnailPixels) return AVERROR(ENOMEM);
    destination->frame.reset(av_frame_alloc());
    if (!destination->frame) return AVERROR(ENOMEM);
    destination->frame->format = AV_PIX_FMT_BGRA;
    destination->frame->width = destination->size.width;
    destination->frame->height = destination->size.height;
    return av_frame_get_buffer(destination->frame.get(), 32);
}

// A stream opened without its stream-information step (a still picture) has no picture size
// yet: its one decoded picture gives it, as that step would have.
void LearnPictureSize(AVStream* stream, const AVFrame* decoded) {
    AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width > 0 && parameters->height > 0) return;
    parameters->width = decoded->width;
    parameters->height = decoded->height;
    if (parameters->sample_aspect_ratio.num == 0) parameters->sample_aspect_ratio = decoded->sample_aspect_ratio;
}

int32_t RunReadLoop(MediaInput& input, ThumbnailProvider& provider, uint32_t edge, HBITMAP* bitmap, bool* faulted,
                    bool ignoreKeyFrameRule) {
    AVStream* stream = input.SelectedStream();
    AVFrame* decoded = input.DecodedFrame();
    const AVCodecParameters* parameters = stream->codecpar;
    const bool sizeKnown = parameters->width > 0 && parameters->height > 0;
    Destination destination;
    if (sizeKnown) {
        if (const int result = AllocateDestination(stream, edge, &destination); result < 0) {
            return result;
        }
    }

    ReadLoop loop;
    loop.formatContext = input.FormatContext();
    loop.codecContext = input.CodecContext();
    loop.decodedFrame = decoded;
    loop.streamIndex = input.StreamIndex();
    loop.packet.reset(av_packet_alloc());
    if (!loop.packet) return AVERROR(ENOMEM);

    peekora::ScalerPtr scaler;

    provider.StartReadingLoop();
    bool firstPicture = true;
    RequestBudget& budget = input.Budget();
    // Each picture renews what the loop may read before the next one; the limit ends with the loop.
    struct StepLimit {
        RequestBudget& budget;
        explicit StepLimit(RequestBudget& b) : budget(b) { Renew(); }
        ~StepLimit() { budget.LimitFurtherReads(-1); }
        void Renew() { budget.LimitFurtherReads(request_budget::kReadWithoutPictureLimit); }
    } stepLimit(budget);
    for (;;) {
        // Decoding reads no bytes for many pictures at a time: the deadline is checked here too.
        if (budget.Expired()) return AVERROR_EXIT;
        bool gotPicture = false;
        const int result = ReadAndDecode(loop, &gotPicture, faulted);
        if (result < 0) return result;
        if (!gotPicture) continue;
        stepLimit.Renew();
        if (firstPicture) {
            if (!ignoreKeyFrameRule && decoded->key_frame == 0) {
                LogMessage(L"Initial frame from video stream isn't a key frame. Invalidate current reading loop.");
                return AVERROR_INVALIDDATA;
            }
            firstPicture = false;
        }
        if (!destination.frame) {
            LearnPictureSize(stream, decoded);
            if (const int allocated = AllocateDestination(stream, edge, &destination); allocated < 0) {
                return allocated;
            }
        }
        *bitmap = ProcessFrame(provider, scaler, decoded, destination.frame.get(), destination.size.width,
                               destination.size.height);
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
    if (!FormatContext() || !selectedStream_ || !decodedFrame_ || !codecContext_ ||
        !avcodec_is_open(codecContext_.get())) {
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
