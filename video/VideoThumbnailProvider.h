// ReelThumb's handler object: container sniffing for nameless streams and the frame strategy
// that picks a representative picture of a video (cover picture, seek, up to four reading tries).
#pragma once

#include <memory>

#include "engine/MediaInput.h"
#include "engine/ThumbnailProvider.h"

class VideoThumbnailProvider final : public ThumbnailProvider {
public:
    // A new object with one reference, or null when memory is short.
    static IUnknown* Create();

private:
    void GuessLocation(IStream* stream, std::wstring& location) override;
    ProcessingResult MakeThumbnail(HBITMAP* bitmap) override;

    VideoThumbnailProvider();
    ~VideoThumbnailProvider() override = default;

    // The FFmpeg route: a negative FFmpeg code (or -1) on failure. With `coverArt` on, sets
    // `coverUnusable` when a cover picture was chosen but gave no thumbnail.
    int32_t ProcessWithFfmpeg(HBITMAP* bitmap, bool coverArt, bool* coverUnusable);
    // Resets the source's demuxer and opens a new media input over it.
    int32_t OpenInput(bool coverArt, std::unique_ptr<MediaInput>& input);
    // The retries after a failed first reading loop, from the start and without the gate.
    int32_t RetryReading(MediaInput& input, int64_t initialPosition, HBITMAP* bitmap);
    bool LocationHasExtension(std::initializer_list<const wchar_t*> extensions) const;
    // FFmpeg's demuxers of single still pictures (png_pipe, jpeg_pipe, image2, ...).
    static bool IsStillPictureFormat(const AVFormatContext* context);
};
