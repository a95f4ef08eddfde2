// PictThumb's handler object: still pictures decoded by FFmpeg's image decoders.
#pragma once

#include "engine/ThumbnailProvider.h"

class ImageThumbnailProvider final : public ThumbnailProvider {
public:
    // A new object with one reference, or null when memory runs out.
    static IUnknown* Create();

private:
    ImageThumbnailProvider() : ThumbnailProvider(peekora::CLSID_PictThumb, L"Processing failed") {}
    ~ImageThumbnailProvider() override = default;

    void GuessLocation(IStream* stream, std::wstring& location) override;
    ProcessingResult MakeThumbnail(HBITMAP* bitmap) override;

    // Reads what the file tells beyond the decoder: the JPEG or TIFF orientation, or the GIF
    // logical screen. False when the picture cannot be made (a GIF screen without area).
    bool ReadHeaderFacts(const std::wstring& extension, uint16_t* screenWidth, uint16_t* screenHeight);
    int32_t DecodeFirstPicture(bool isGif, uint16_t screenWidth, uint16_t screenHeight, HBITMAP* bitmap);
};
