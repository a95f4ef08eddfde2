// The source of one request: its IStream and the FFmpeg I/O and demuxer contexts over it.
#pragma once

#include "platform/objidl.h"

#include <memory>
#include <string>

struct AVIOContext;
struct AVFormatContext;

struct MediaSource {
    explicit MediaSource(IStream* adoptedStream) : stream(adoptedStream) {}
    ~MediaSource();  // closes the demuxer, frees the I/O context and its buffer, releases the stream
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    IStream* stream = nullptr;  // one reference owned
    AVIOContext* ioContext = nullptr;
    AVFormatContext* formatContext = nullptr;
    // Offset in `stream` where FFmpeg's view of the file begins (a skipped program stub):
    // FFmpeg's absolute positions are relative to it. Set by a hook before the first ResetInput.
    int64_t startOffset = 0;
};

// Makes a fresh demuxer context and I/O context over the source's stream. Returns 0, or a
// negative FFmpeg code when a context cannot be allocated (formatContext stays null).
int ResetInput(MediaSource& source);

// FFmpeg's read and seek callbacks; opaque is the MediaSource.
int StreamReadCallback(void* opaque, uint8_t* buffer, int size);
int64_t StreamSeekCallback(void* opaque, int64_t offset, int whence);

// A read-only IStream over a regular file (platform path). A file that cannot be opened, or
// that is not a regular file, gives a stream in the failed state.
IStream* CreateFile2ShellStream(const std::wstring& path);
