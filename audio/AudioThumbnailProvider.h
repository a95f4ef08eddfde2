// HarkThumb's handler object: format sniffing for nameless streams and the search for the
// cover picture an audio file embeds (attached pictures, attachments, picture comments, and
// the APEv2 tag of OptimFROG files).
#pragma once

#include "engine/ThumbnailProvider.h"

class AudioThumbnailProvider final : public ThumbnailProvider {
public:
    // A new object with one reference, or null when memory is short.
    static ThumbnailProvider* Create();

    void GuessLocation(IStream* stream, std::wstring& location) override;
    HRESULT ProcessThumbnail(HBITMAP* bitmap) override;

private:
    AudioThumbnailProvider();
    ~AudioThumbnailProvider() override = default;

    // The cover picture as a bitmap: 0 or more, or a negative FFmpeg code (-1 for a fault).
    int32_t FindCoverPicture(HBITMAP* bitmap);
};
