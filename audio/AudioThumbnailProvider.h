// HarkThumb's handler object: format sniffing for nameless streams and the search for the
// cover picture an audio file embeds (attached pictures, attachments, picture comments, and
// the APEv2 tag of OptimFROG files).
#pragma once

#include "engine/MediaInput.h"
#include "engine/ThumbnailProvider.h"

class AudioThumbnailProvider final : public ThumbnailProvider {
public:
    // A new object with one reference, or null when memory is short.
    static IUnknown* Create();

private:
    void GuessLocation(IStream* stream, std::wstring& location) override;
    ProcessingResult MakeThumbnail(HBITMAP* bitmap) override;

    AudioThumbnailProvider();
    ~AudioThumbnailProvider() override = default;

    // The cover picture as a bitmap: 0 or more, or a negative FFmpeg code (-1 for a fault).
    int32_t FindCoverPicture(HBITMAP* bitmap);
    static int32_t OpenApeTagOnly(MediaInput& input);
    // After the demuxer's routes found nothing: the cover from the handler's own tag readers.
    HRESULT CoverFromOwnTagReaders(HBITMAP* bitmap);
    HRESULT CoverFromApeTag(HBITMAP* bitmap);
};
