// The source of one request: its IStream and the FFmpeg I/O and demuxer contexts over it.
#pragma once

#include <memory>
#include <string>

#include "engine/RequestBudget.h"
#include "platform/com.h"
#include "platform/objidl.h"

struct AVIOContext;
struct AVFormatContext;

// Closes a demuxer inside the fault guard: its state may have been damaged by a hostile file.
struct DemuxerCloser {
    void operator()(AVFormatContext* context) const;
};
// Frees an I/O context made over a source together with its (possibly swapped) buffer.
struct IoContextFreer {
    void operator()(AVIOContext* context) const;
};

class MediaSource {
public:
    explicit MediaSource(ComPtr<IStream> stream) : stream_(std::move(stream)) {}
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    IStream* Stream() const { return stream_.Get(); }
    AVFormatContext* FormatContext() const { return formatContext_.get(); }
    AVIOContext* IoContext() const { return ioContext_.get(); }
    // Offset in the stream where FFmpeg's view of the file begins (a skipped program stub):
    // FFmpeg's absolute positions are relative to it. Set by a hook before the first ResetInput.
    int64_t StartOffset() const { return startOffset_; }
    void SetStartOffset(int64_t offset) { startOffset_ = offset; }
    // What the current request may still spend; the read callback and FFmpeg's interrupt
    // callback hold FFmpeg to it.
    RequestBudget& Budget() { return budget_; }
    void StartBudget(RequestBudget budget) { budget_ = budget; }

    // For avformat_open_input, which frees the context it is given when it fails: the demuxer
    // context is handed over, and what the call leaves (or null) is taken back.
    AVFormatContext* TakeFormatContext() { return formatContext_.release(); }
    void AdoptFormatContext(AVFormatContext* context) { formatContext_.reset(context); }

private:
    friend int ResetInput(MediaSource& source);

    // Declared in the order that lets the demuxer go first, then its I/O, then the stream.
    ComPtr<IStream> stream_;
    std::unique_ptr<AVIOContext, IoContextFreer> ioContext_;
    std::unique_ptr<AVFormatContext, DemuxerCloser> formatContext_;
    int64_t startOffset_ = 0;
    RequestBudget budget_;
};

// Makes a fresh demuxer context and I/O context over the source's stream. Returns 0, or a
// negative FFmpeg code when a context cannot be allocated (the source then has no demuxer).
int ResetInput(MediaSource& source);

// FFmpeg's read, seek and interrupt callbacks; opaque is the MediaSource.
int StreamReadCallback(void* opaque, uint8_t* buffer, int size);
int64_t StreamSeekCallback(void* opaque, int64_t offset, int whence);
int StreamInterruptCallback(void* opaque);

// A read-only IStream over a regular file (platform path). A file that cannot be opened, or
// that is not a regular file, gives a stream in the failed state.
IStream* CreateFile2ShellStream(const std::wstring& path);
