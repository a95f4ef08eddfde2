// Opening an input in four steps: the demuxer over the source's I/O context, its stream
// information, the choice of the stream that gives the picture, and that stream's decoder.
#include <algorithm>
#include <string>
#include <vector>

#include "FaultGuard.h"
#include "NeutralPicture.h"
#include "ThumbnailSize.h"
#include "engine/FileExtension.h"
#include "engine/MediaInput.h"
#include "platform/fileapi.h"
#include "platform/picture.h"

// What the stream choice found: the stream index (or an FFmpeg error), its decoder, and
// whether a decoder is opened at all (attachments and comments are read undecoded).
struct MediaInput::StreamChoice {
    int result = AVERROR_STREAM_NOT_FOUND;
    const AVCodec* decoder = nullptr;
    bool openDecoder = true;
    int selectedType = AVMEDIA_TYPE_VIDEO;
};

namespace {

// The first stream that is a cover picture: an attached picture FFmpeg can decode, or an
// attachment whose codec is a picture codec (its bytes are handed over undecoded).
bool FindCoverStream(const AVFormatContext* formatContext, MediaInput::StreamChoice* choice) {
    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        const AVStream* stream = formatContext->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            parameters->width != 0 && parameters->height != 0) {
            if (const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id)) {
                *choice = MediaInput::StreamChoice{static_cast<int>(i), decoder, true, AVMEDIA_TYPE_VIDEO};
                return true;
            }
        } else if (parameters->codec_type == AVMEDIA_TYPE_ATTACHMENT && parameters->codec_id > AV_CODEC_ID_NONE &&
                   parameters->codec_id < AV_CODEC_ID_FIRST_AUDIO) {
            *choice = MediaInput::StreamChoice{static_cast<int>(i), nullptr, false, AVMEDIA_TYPE_ATTACHMENT};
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

int32_t MediaInput::Open(bool coverArt, bool& frameMode) {
    if (inputName_.empty() || !decodedFrame_) return -1;
    // Without the source's demuxer context FFmpeg would open the name as a file of its own.
    if (!source_.FormatContext() || !source_.FormatContext()->pb) return AVERROR(EINVAL);
    frameMode = true;
    // A still picture reads one picture's worth of bytes in all; other inputs read a bounded
    // amount while their streams are probed, then what the reading loop asks for.
    RequestBudget& budget = source_.Budget();
    if (mediaKind_ == kMediaImage) {
        budget.LimitReadsInAll(request_budget::kStillPictureReadLimit);
    } else {
        budget.LimitFurtherReads(request_budget::kProbeReadLimit);
    }
    int32_t result = OpenDemuxer(frameMode);
    if (result >= 0) result = ReadStreamInformation();
    if (mediaKind_ != kMediaImage) budget.LimitFurtherReads(-1);
    if (result < 0) return result;
    if (budget.Expired()) return AVERROR_EXIT;
    StreamChoice choice;
    result = ChooseStream(coverArt, frameMode, &choice);
    if (result < 0 || !choice.openDecoder) return result;
    return OpenDecoder(choice);
}

int32_t MediaInput::OpenDemuxer(bool& frameMode) {
    const std::string name = peekora::ToUtf8(inputName_);
    const AVInputFormat* forcedFormat = nullptr;
    if (mediaKind_ == kMediaImage) {
        forcedFormat = av_find_input_format("image2pipe");
        frameMode = false;
    }
    int result = 0;
    // FFmpeg frees the context itself when the open fails and leaves null behind.
    AVFormatContext* context = source_.TakeFormatContext();
    const bool completed = Guarded(L"Access Violation exception while calling avformat_open_input.", [&] {
        result = avformat_open_input(&context, name.c_str(), forcedFormat, nullptr);
    });
    source_.AdoptFormatContext(context);
    if (!completed) return -1;
    if (result < 0) return result;
    if (mediaKind_ == kMediaImage) source_.FormatContext()->flags |= AVFMT_FLAG_NONBLOCK;
    return result;
}

int32_t MediaInput::ReadStreamInformation() {
    AVFormatContext* context = source_.FormatContext();
    if (FileExtension(inputName_) == L"gif" || !NeedsStreamInformation(context, mediaKind_)) return 0;
    // Probing decodes a picture of each stream with decoders of its own: they get the same
    // pixel limit and single thread as the reading loop's, so that no picture above the limit
    // is ever decoded and no thread pool is made for one picture.
    const unsigned streams = context->nb_streams;
    std::vector<AVDictionary*> options(streams, nullptr);
    const std::string maxPixels = std::to_string(MaxPixels());
    for (AVDictionary*& streamOptions : options) {
        av_dict_set(&streamOptions, "threads", "1", 0);
        av_dict_set(&streamOptions, "max_pixels", maxPixels.c_str(), 0);
    }
    AVDictionary** optionArray = options.empty() ? nullptr : options.data();
    int result = 0;
    const bool completed = Guarded(L"Access Violation exception while calling avformat_find_stream_info.",
                                   [&] { result = avformat_find_stream_info(context, optionArray); });
    for (AVDictionary*& streamOptions : options) av_dict_free(&streamOptions);
    return completed ? result : -1;
}

int64_t MediaInput::MaxPixels() const {
    // Still pictures keep the picture codec's own limit: scans and panoramas are that large,
    // and many of them are one-bit or reduced while decoding. A moving picture or a cover above
    // the request's limit is no real file.
    if (mediaKind_ == kMediaImage) return static_cast<int64_t>(peekora::kMaxPicturePixels);
    return request_budget::kMaxDecodedPixels;
}

int32_t MediaInput::ChooseStream(bool coverArt, bool& frameMode, StreamChoice* choice) {
    const bool gif = FileExtension(inputName_) == L"gif";
    const bool preferCover = (mediaKind_ == kMediaVideo && coverArt) || mediaKind_ == kMediaAudio;
    const MediaKind kind = mediaKind_;
    AVFormatContext* context = source_.FormatContext();
    if (!Guarded(L"Access Violation exception while calling av_find_best_stream.", [&] {
            if (preferCover && FindCoverStream(context, choice)) {
                frameMode = false;
                return;
            }
            if (preferCover && frameMode && kind == kMediaAudio) {
                // No cover stream: the audio stream's metadata may still hold a picture.
                *choice =
                    StreamChoice{FirstStreamOfType(context, AVMEDIA_TYPE_AUDIO), nullptr, false, AVMEDIA_TYPE_AUDIO};
                frameMode = false;
                return;
            }
            choice->result = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &choice->decoder, 0);
            if (choice->result < 0 && !preferCover && gif && context->nb_streams > 0) {
                choice->decoder = FirstGifDecoder();
                choice->result = 0;
            }
        })) {
        return -1;
    }
    selectedType_ = choice->selectedType;
    if (choice->result < 0) return choice->result;
    streamIndex_ = choice->result;
    selectedStream_ = context->streams[choice->result];
    return choice->result;
}

int32_t MediaInput::OpenDecoder(const StreamChoice& choice) {
    codecContext_.reset(avcodec_alloc_context3(choice.decoder));
    if (!codecContext_) return AVERROR(ENOMEM);
    int result = avcodec_parameters_to_context(codecContext_.get(), selectedStream_->codecpar);
    if (result < 0) return result;
    // Decoding stays on this thread, inside its guard.
    codecContext_->thread_count = 1;
    codecContext_->pkt_timebase = selectedStream_->time_base;
    codecContext_->lowres = ChooseLowres(choice.decoder, selectedStream_, maxLowres_, lowresEdge_);
    // A header claiming a huge picture fails its decode instead of allocating gigabytes.
    codecContext_->max_pixels = MaxPixels();
    if (choice.decoder && choice.decoder->id == neutralCodec_) codecContext_->get_buffer2 = GetNeutralPictureBuffer;
    AVCodecContext* decoderContext = codecContext_.get();
    const AVCodec* decoder = choice.decoder;
    if (!Guarded(L"Access Violation exception while calling avcodec_open2.",
                 [&] { result = avcodec_open2(decoderContext, decoder, nullptr); })) {
        return -1;
    }
    return result;
}
