// The source of a request: the demuxer and I/O contexts over its IStream, FFmpeg's read and
// seek callbacks, and the refusal of nested opens.
#include "engine/MediaSource.h"

#include <algorithm>
#include <limits>

#include "FaultGuard.h"
#include "StreamReader.h"
#include "platform/ffmpeg_owners.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// FFmpeg reads through this buffer; with no buffer at all FFmpeg 5.1 never gets past probing.
constexpr int kIoBufferSize = 32 * 1024;

// Demuxers open further files or URLs through this hook (playlists, segment lists, image
// sequences, external references). A thumbnail reads the one stream it was given and nothing
// else, so every such open is refused.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// A failed stream call as FFmpeg's code: the stream's own answer where FFmpeg has a code for
// it, else an I/O error.
struct ErrorCode {
    HRESULT hr;
    int code;
};

constexpr ErrorCode kReadErrors[] = {
    {E_PENDING, AVERROR(EAGAIN)},
    {STG_E_ACCESSDENIED, AVERROR(EACCES)},
    {STG_E_INVALIDPOINTER, AVERROR(EFAULT)},
    {STG_E_REVERTED, AVERROR(EPERM)},
};

constexpr ErrorCode kSeekErrors[] = {
    {E_PENDING, AVERROR(EAGAIN)},
    {STG_E_INVALIDFUNCTION, AVERROR(EINVAL)},
    {STG_E_INVALIDPOINTER, AVERROR(EFAULT)},
    {STG_E_REVERTED, AVERROR(EPERM)},
};

template <size_t N>
int FfmpegError(const ErrorCode (&table)[N], HRESULT hr) {
    for (const ErrorCode& row : table)
        if (row.hr == hr) return row.code;
    return AVERROR(EIO);
}

// Moves the stream; the new absolute position, or a negative FFmpeg code.
int64_t MoveStream(IStream* stream, int64_t offset, DWORD origin) {
    uint64_t position = 0;
    const HRESULT hr = StreamReader(stream).SeekTo(offset, origin, &position);
    if (FAILED(hr)) return FfmpegError(kSeekErrors, hr);
    if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return AVERROR(EIO);
    return static_cast<int64_t>(position);
}

}  // namespace

void DemuxerCloser::operator()(AVFormatContext* context) const {
    // A fault abandons the context: touching it again could fault again.
    Guarded(L"Access Violation exception while calling avformat_close_input.",
            [&context] { avformat_close_input(&context); });
}

void IoContextFreer::operator()(AVIOContext* context) const {
    peekora::FreeIoContext(&context);
}

int ResetInput(MediaSource& source) {
    // FFmpeg frees the demuxer context on a failed open but never the caller's I/O context, so
    // the I/O context is freed whether or not a demuxer context is left.
    const bool used = source.formatContext_ || source.ioContext_;
    source.formatContext_.reset();
    source.ioContext_.reset();
    // A fresh I/O context reads on from wherever the stream is: rewind it to FFmpeg's origin
    // after an earlier use. The first reset keeps the position a sniffing hook left.
    if (source.Stream() && (used || source.startOffset_ != 0)) {
        MoveStream(source.Stream(), source.startOffset_, STREAM_SEEK_SET);
    }

    peekora::AvMemoryPtr buffer(static_cast<uint8_t*>(av_malloc(kIoBufferSize)));
    if (!buffer) return AVERROR(ENOMEM);
    std::unique_ptr<AVIOContext, IoContextFreer> ioContext(
        avio_alloc_context(buffer.get(), kIoBufferSize, 0, &source, StreamReadCallback, nullptr, StreamSeekCallback));
    if (!ioContext) return AVERROR(ENOMEM);
    buffer.release();  // the I/O context owns it now
    std::unique_ptr<AVFormatContext, DemuxerCloser> formatContext(avformat_alloc_context());
    if (!formatContext) return AVERROR(ENOMEM);
    // Custom I/O from the start, so that closing a context that was never opened leaves the
    // I/O context alone as well.
    formatContext->pb = ioContext.get();
    formatContext->flags |= AVFMT_FLAG_CUSTOM_IO;
    formatContext->io_open = RefuseNestedOpen;
    // Long operations that read no bytes (probing, seeking inside what was read) ask this.
    formatContext->interrupt_callback = AVIOInterruptCB{StreamInterruptCallback, &source};
    // Demuxers that open a nested demuxer of their own (concat) hand it this whitelist instead
    // of the hook: an empty list lets no protocol through.
    if (av_opt_set(formatContext.get(), "protocol_whitelist", "", 0) < 0) return AVERROR(ENOMEM);
    source.ioContext_ = std::move(ioContext);
    source.formatContext_ = std::move(formatContext);
    return 0;
}

int StreamReadCallback(void* opaque, uint8_t* buffer, int size) {
    auto* source = static_cast<MediaSource*>(opaque);
    if (!source || !source->Stream() || !buffer || size < 0) return AVERROR(EINVAL);
    RequestBudget& budget = source->Budget();
    if (budget.Expired()) return AVERROR_EXIT;
    // Past the read limit the file ends, so that the demuxer finishes with what it has.
    const int64_t allowance = budget.ReadAllowance();
    if (allowance == 0) return AVERROR_EOF;
    if (allowance > 0 && allowance < size) size = static_cast<int>(allowance);
    ULONG delivered = 0;
    const HRESULT hr = source->Stream()->Read(buffer, static_cast<ULONG>(size), &delivered);
    if (FAILED(hr)) return FfmpegError(kReadErrors, hr);
    // FFmpeg 5.1 takes 0 as "no data yet" rather than the end, and would ask again for ever.
    if (delivered == 0) return AVERROR_EOF;
    const int count = static_cast<int>(std::min<ULONG>(delivered, static_cast<ULONG>(size)));
    budget.CountRead(count);
    return count;
}

int64_t StreamSeekCallback(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<MediaSource*>(opaque);
    if (!source || !source->Stream()) return AVERROR(EINVAL);
    IStream* stream = source->Stream();
    const int64_t start = source->StartOffset();
    whence &= ~AVSEEK_FORCE;

    if (whence == AVSEEK_SIZE) {
        const int64_t current = MoveStream(stream, 0, STREAM_SEEK_CUR);
        if (current < 0) return current;
        const int64_t end = MoveStream(stream, 0, STREAM_SEEK_END);
        const int64_t back = MoveStream(stream, current, STREAM_SEEK_SET);
        if (end < 0) return end;
        if (back < 0) return back;
        return end >= start ? end - start : AVERROR(EINVAL);
    }

    int64_t result = 0;
    if (whence == SEEK_SET) {
        int64_t target = 0;
        if (offset < 0 || __builtin_add_overflow(offset, start, &target)) return AVERROR(EINVAL);
        result = MoveStream(stream, target, STREAM_SEEK_SET);
    } else if (whence == SEEK_CUR || whence == SEEK_END) {
        const int64_t previous = MoveStream(stream, 0, STREAM_SEEK_CUR);
        if (previous < 0) return previous;
        result = MoveStream(stream, offset, whence == SEEK_CUR ? STREAM_SEEK_CUR : STREAM_SEEK_END);
        if (result >= 0 && result < start) {
            // Before FFmpeg's origin: refuse, and leave the stream where FFmpeg believes it is.
            MoveStream(stream, previous, STREAM_SEEK_SET);
            return AVERROR(EINVAL);
        }
    } else {
        return AVERROR(EINVAL);
    }
    return result < 0 ? result : result - start;
}

int StreamInterruptCallback(void* opaque) {
    auto* source = static_cast<MediaSource*>(opaque);
    return source != nullptr && source->Budget().Expired() ? 1 : 0;
}
