// A media input's life and seeking: the decoded-picture frame made with it, the selected
// stream, and seeks within that stream.
#include "engine/MediaInput.h"

#include <cmath>

#include "FaultGuard.h"

// The source is held by reference and must outlive this input. av_frame_alloc can leave
// decodedFrame_ null, and Open then returns -1 and ReadThumbnail returns EINVAL.
MediaInput::MediaInput(MediaSource& source, std::wstring name, MediaKind kind)
    : source_(source), inputName_(std::move(name)), mediaKind_(kind), decodedFrame_(av_frame_alloc()) {}

MediaInput::~MediaInput() {
    Close();
}

// Frees the frame and decoder and clears the name, so a later Open returns -1. The selected stream
// and the source's demuxer context are left as they are.
void MediaInput::Close() {
    decodedFrame_.reset();
    codecContext_.reset();
    inputName_.clear();
}

// An index outside the demuxer's streams is ignored and keeps the earlier selection. No decoder is
// opened, so only undecoded reads such as ExtractCoverPicture apply.
void MediaInput::SelectUndecodedStream(int32_t index, int32_t type) {
    AVFormatContext* context = source_.FormatContext();
    if (!context || index < 0 || static_cast<unsigned>(index) >= context->nb_streams) return;
    streamIndex_ = index;
    selectedStream_ = context->streams[index];
    selectedType_ = type;
}
int32_t MediaInput::Seek(int64_t timestamp) {
    AVFormatContext* context = source_.FormatContext();
    if (!context || !selectedStream_) return AVERROR(EINVAL);
    int result = 0;
    AVCodecContext* decoderContext = codecContext_.get();
    const int index = streamIndex_;
    if (!Guarded(L"Access Violation exception while calling av_seek_frame.", [&] {
            result = av_seek_frame(context, index, timestamp, AVSEEK_FLAG_BACKWARD);
            // The decoder is flushed only after a successful seek, so pictures from before the
            // seek are not handed out afterwards.
            if (result >= 0 && decoderContext && avcodec_is_open(decoderContext)) avcodec_flush_buffers(decoderContext);
        })) {
        return -1;
    }
    return result;
}

int32_t MediaInput::SeekToFraction(double fraction, int64_t* timestamp) {
    if (timestamp) *timestamp = 0;
    const AVFormatContext* context = source_.FormatContext();
    if (!context || !selectedStream_) return AVERROR(EINVAL);
    const int64_t duration = context->duration;
    const AVRational timeBase = selectedStream_->time_base;
    if (duration == AV_NOPTS_VALUE || duration <= 0 || timeBase.num <= 0 || timeBase.den <= 0) return AVERROR(EINVAL);
    // The container duration is in AV_TIME_BASE units. For example, 10 s is 10,000,000; with a
    // 1/90000 time base that becomes 900,000, and a fraction of 0.5 gives a target of 450,000.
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
