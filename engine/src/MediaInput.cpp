// Opening an input: the demuxer over the source's I/O context, the choice of the stream that
// gives the picture, and its decoder; seeking within the selected stream.
#include "engine/MediaInput.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <limits>

#include "FaultGuard.h"
#include "FfmpegPtr.h"
#include "ThumbnailSize.h"
#include "platform/fileapi.h"
#include "platform/picture.h"

namespace {

struct StreamChoice {
    int result = AVERROR_STREAM_NOT_FOUND;
    const AVCodec* decoder = nullptr;
    bool openDecoder = true;
    int selectedType = AVMEDIA_TYPE_VIDEO;
};

// The first stream that is a cover picture: an attached picture FFmpeg can decode, or an
// attachment whose codec is a picture codec (its bytes are handed over undecoded).
bool FindCoverStream(const AVFormatContext* formatContext, StreamChoice* choice) {
    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        const AVStream* stream = formatContext->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            parameters->width != 0 && parameters->height != 0) {
            if (const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id)) {
                *choice = StreamChoice{static_cast<int>(i), decoder, true, AVMEDIA_TYPE_VIDEO};
                return true;
            }
        } else if (parameters->codec_type == AVMEDIA_TYPE_ATTACHMENT && parameters->codec_id > AV_CODEC_ID_NONE &&
                   parameters->codec_id < AV_CODEC_ID_FIRST_AUDIO) {
            *choice = StreamChoice{static_cast<int>(i), nullptr, false, AVMEDIA_TYPE_ATTACHMENT};
            return true;
        }
    }
    return false;
}

int FirstStreamOfType(const AVFormatContext* formatContext, AVMediaType type) {
    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        if (formatContext->streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
    }
    return AVERROR_STREAM_NOT_FOUND;
}

const AVCodec* FirstGifDecoder() {
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator)) {
        if (codec->id == AV_CODEC_ID_GIF && av_codec_is_decoder(codec)) return codec;
    }
    return nullptr;
}

// The largest reduced-resolution factor whose picture still covers the thumbnail of `edge`.
int ChooseLowres(const AVCodec* decoder, const AVStream* stream, int32_t maxLowres, uint32_t edge) {
    if (maxLowres <= 0 || !decoder || decoder->max_lowres <= 0) return 0;
    ThumbnailSize target;
    if (!ComputeThumbnailSize(stream, edge, &target)) return 0;
    const int64_t width = stream->codecpar->width;
    const int64_t height = stream->codecpar->height;
    for (int factor = std::min<int>(maxLowres, decoder->max_lowres); factor > 0; --factor) {
        const int64_t unit = int64_t{1} << factor;
        if ((width + unit - 1) / unit >= target.width && (height + unit - 1) / unit >= target.height) return factor;
    }
    return 0;
}

// Whether the stream-information step is worth its cost. For a still picture of any codec but
// JPEG it means a full decode of the picture only to learn its size, which the reading loop
// then decodes again; the reading loop takes the size from its one decode instead. JPEG's
// step reads the headers only, and reduced-resolution decoding needs the size before the
// decoder opens.
bool NeedsStreamInformation(const AVFormatContext* formatContext, MediaKind kind) {
    if (kind != kMediaImage) return true;
    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        if (formatContext->streams[i]->codecpar->codec_id == AV_CODEC_ID_MJPEG) return true;
    }
    return false;
}

}  // namespace

MediaInput::MediaInput(AVFormatContext** formatContextSlot, const std::wstring& name, MediaKind kind)
    : formatContextSlot(formatContextSlot),
      formatContext(formatContextSlot ? *formatContextSlot : nullptr),
      inputName(name),
      decodedFrame(av_frame_alloc()),
      mediaKind(kind) {}

MediaInput::~MediaInput() {
    Close();
}

void MediaInput::Close() {
    av_frame_free(&decodedFrame);
    avcodec_free_context(&codecContext);
    inputName.clear();
}

bool MediaInput::HasExtension(const wchar_t* extension) const {
    const size_t dot = inputName.rfind(L'.');
    const std::wstring own = dot == std::wstring::npos ? std::wstring() : inputName.substr(dot + 1);
    const std::wstring wanted = extension ? extension : L"";
    if (own.size() != wanted.size()) return false;
    for (size_t i = 0; i < own.size(); ++i) {
        if (std::towlower(own[i]) != std::towlower(wanted[i])) return false;
    }
    return true;
}

int32_t MediaInput::Open(bool coverArt, bool& frameMode) {
    if (inputName.empty() || !decodedFrame) return -1;
    // Without the source's demuxer context FFmpeg would open the name as a file of its own.
    if (!formatContextSlot || !*formatContextSlot || !(*formatContextSlot)->pb) return AVERROR(EINVAL);
    formatContext = *formatContextSlot;
    frameMode = true;

    const std::string name = peekora::ToUtf8(inputName);
    const AVInputFormat* forcedFormat = nullptr;
    if (mediaKind == kMediaImage) {
        forcedFormat = av_find_input_format("image2pipe");
        frameMode = false;
    }
    int result = 0;
    AVFormatContext** slot = formatContextSlot;
    if (!Guarded(L"Access Violation exception while calling avformat_open_input.",
                 [&] { result = avformat_open_input(slot, name.c_str(), forcedFormat, nullptr); })) {
        return -1;
    }
    if (result < 0) {
        // FFmpeg has freed the demuxer context (not the source's I/O context).
        *formatContextSlot = nullptr;
        formatContext = nullptr;
        return result;
    }
    formatContext = *formatContextSlot;
    if (mediaKind == kMediaImage) formatContext->flags |= AVFMT_FLAG_NONBLOCK;

    const bool gif = HasExtension(L"gif");
    if (!gif && NeedsStreamInformation(formatContext, mediaKind)) {
        AVFormatContext* context = formatContext;
        if (!Guarded(L"Access Violation exception while calling avformat_find_stream_info.",
                     [&] { result = avformat_find_stream_info(context, nullptr); })) {
            return -1;
        }
        if (result < 0) return result;
    }

    StreamChoice choice;
    const bool preferCover = (mediaKind == kMediaVideo && coverArt) || mediaKind == kMediaAudio;
    const MediaKind kind = mediaKind;
    AVFormatContext* context = formatContext;
    if (!Guarded(L"Access Violation exception while calling av_find_best_stream.", [&] {
            if (preferCover && FindCoverStream(context, &choice)) {
                frameMode = false;
                return;
            }
            if (preferCover && frameMode && kind == kMediaAudio) {
                // No cover stream: the audio stream's metadata may still hold a picture.
                choice =
                    StreamChoice{FirstStreamOfType(context, AVMEDIA_TYPE_AUDIO), nullptr, false, AVMEDIA_TYPE_AUDIO};
                frameMode = false;
                return;
            }
            choice.result = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &choice.decoder, 0);
            if (choice.result < 0 && !preferCover && gif && context->nb_streams > 0) {
                choice.decoder = FirstGifDecoder();
                choice.result = 0;
            }
        })) {
        return -1;
    }
    selectedType = choice.selectedType;
    result = choice.result;
    if (result < 0) return result;

    streamIndex = result;
    selectedStream = formatContext->streams[result];
    if (!choice.openDecoder) return result;

    avcodec_free_context(&codecContext);
    codecContext = avcodec_alloc_context3(choice.decoder);
    if (!codecContext) return AVERROR(ENOMEM);
    result = avcodec_parameters_to_context(codecContext, selectedStream->codecpar);
    if (result < 0) return result;
    // Decoding stays on this thread, inside its guard.
    codecContext->thread_count = 1;
    codecContext->pkt_timebase = selectedStream->time_base;
    // A header claiming a huge picture fails its decode instead of allocating gigabytes.
    codecContext->max_pixels = static_cast<int64_t>(peekora::kMaxPicturePixels);
    codecContext->lowres = ChooseLowres(choice.decoder, selectedStream, maxLowres, lowresEdge);
    AVCodecContext* decoderContext = codecContext;
    const AVCodec* decoder = choice.decoder;
    if (!Guarded(L"Access Violation exception while calling avcodec_open2.",
                 [&] { result = avcodec_open2(decoderContext, decoder, nullptr); })) {
        return -1;
    }
    return result;
}

int32_t MediaInput::Seek(int64_t timestamp) {
    if (!formatContext || !selectedStream) return AVERROR(EINVAL);
    int result = 0;
    AVFormatContext* context = formatContext;
    AVCodecContext* decoderContext = codecContext;
    const int index = streamIndex;
    if (!Guarded(L"Access Violation exception while calling av_seek_frame.", [&] {
            result = av_seek_frame(context, index, timestamp, AVSEEK_FLAG_BACKWARD);
            if (result >= 0 && decoderContext && avcodec_is_open(decoderContext)) avcodec_flush_buffers(decoderContext);
        })) {
        return -1;
    }
    return result;
}

int32_t MediaInput::SeekToFraction(double fraction, int64_t* timestamp) {
    if (timestamp) *timestamp = 0;
    if (!formatContext || !selectedStream) return AVERROR(EINVAL);
    const int64_t duration = formatContext->duration;
    const AVRational timeBase = selectedStream->time_base;
    if (duration == AV_NOPTS_VALUE || duration <= 0 || timeBase.num <= 0 || timeBase.den <= 0) return AVERROR(EINVAL);
    const int64_t streamDuration = av_rescale_q(duration, AV_TIME_BASE_Q, timeBase);
    if (streamDuration <= 0) return AVERROR(EINVAL);  // av_rescale_q answers INT64_MIN on overflow
    const double target = std::trunc(static_cast<double>(streamDuration) * fraction);
    // 2^63 itself is not a valid int64_t, hence the strict upper bound.
    if (!std::isfinite(target) || target < -9223372036854775808.0 || target >= 9223372036854775808.0) {
        return AVERROR(EINVAL);
    }
    const int64_t position = static_cast<int64_t>(target);
    if (timestamp) *timestamp = position;
    return Seek(position);
}
