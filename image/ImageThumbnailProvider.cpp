// Still-picture thumbnails: sniffing, header facts (JPEG and TIFF orientation, GIF screen), one decode.
#include "ImageThumbnailProvider.h"

#include <new>

#include "GifScreen.h"
#include "ImageSniffer.h"
#include "JpegOrientation.h"
#include "StreamReader.h"
#include "TiffOrientation.h"
#include "engine/Log.h"
#include "engine/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Reduced-resolution decoding factors the JPEG decoder may use for big photos (1/2 to 1/8).
constexpr int32_t kMaxLowres = 3;
// FFmpeg's GIF decoder composes every frame on a canvas of the logical screen, 4 bytes a pixel,
// whatever the size of the images in the file: a 2 KiB file can ask for hundreds of megabytes.
// Screens above 64 Mpixel (a 256 MiB canvas) are refused instead of being allocated in the host.
constexpr uint64_t kMaxGifScreenPixels = uint64_t{1} << 26;

// Formats whose header resolution fields say how the picture was printed or which screen mode
// it was drawn in, not the shape of its pixels: PCX writers fill them with dots per inch or with
// the screen size (320 x 200), whose ratio the decoder reports as the sample aspect ratio. Their
// pixels are shown square, so that no picture is stretched or gains a column.
bool HeaderResolutionIsNoPixelShape(AVCodecID codec) {
    return codec == AV_CODEC_ID_PCX;
}

}  // namespace

IUnknown* ImageThumbnailProvider::Create() {
    return static_cast<IThumbnailProvider*>(new (std::nothrow) ImageThumbnailProvider());
}

void ImageThumbnailProvider::GuessLocation(IStream* stream, std::wstring& location) {
    try {
        location = GuessImageLocation(stream);
    } catch (...) {
        try {
            location = L"image.unk";
        } catch (...) {
            location.clear();  // out of memory: without a name the request fails cleanly
        }
    }
}

bool ImageThumbnailProvider::ReadHeaderFacts(const std::wstring& extension, uint16_t* screenWidth,
                                             uint16_t* screenHeight) {
    IStream* stream = source->Stream();
    StreamReader reader(stream);
    if (IsJpegExtension(extension)) {
        if (reader.Rewind()) ReadJpegOrientation(stream, &orientation);
        reader.Rewind();
        LogMessage(L"Jpeg detected. Determined orientation: %i", orientation);
        return true;
    }
    if (IsTiffExtension(extension)) {
        if (reader.Rewind()) ReadTiffOrientation(stream, &orientation);
        reader.Rewind();
        LogMessage(L"Tiff detected. Determined orientation: %i", orientation);
        return true;
    }
    if (extension == L"gif") {
        GifScreenSize screen;
        const bool read = reader.Rewind() && ReadGifScreenSize(stream, &screen);
        reader.Rewind();
        // Every frame is composed on the logical screen; without area there is nothing to show.
        if (!read || screen.width == 0 || screen.height == 0) {
            LogMessage(L"GIF logical screen is empty (%i x %i).", screen.width, screen.height);
            return false;
        }
        if (uint64_t{screen.width} * screen.height > kMaxGifScreenPixels) {
            LogMessage(L"GIF logical screen is too large (%i x %i).", screen.width, screen.height);
            return false;
        }
        *screenWidth = screen.width;
        *screenHeight = screen.height;
    }
    return true;
}

int32_t ImageThumbnailProvider::DecodeFirstPicture(bool isGif, uint16_t screenWidth, uint16_t screenHeight,
                                                   HBITMAP* bitmap) {
    int32_t result = ResetInput(*source);
    if (result < 0) return result;
    MediaInput input(*source, location, kMediaImage);
    input.AllowReducedResolution(kMaxLowres, edge);
    // A JPEG cut inside its scan data decodes to its first rows; the rest stays grey.
    input.StartPicturesNeutral(AV_CODEC_ID_MJPEG);
    result = input.Open(settings.CoverArt, frameMode);
    if (result < 0) return result;
    if (isGif && input.SelectedStream()) {
        // The thumbnail follows the logical screen, not the first image's own rectangle.
        if (AVCodecContext* decoder = input.CodecContext()) {
            decoder->width = screenWidth;
            decoder->height = screenHeight;
        }
        input.SelectedStream()->codecpar->width = screenWidth;
        input.SelectedStream()->codecpar->height = screenHeight;
    }
    if (AVStream* stream = input.SelectedStream(); stream && HeaderResolutionIsNoPixelShape(stream->codecpar->codec_id))
        stream->sample_aspect_ratio = av_make_q(1, 1);
    frameMode = false;
    bool faulted = false;
    return input.ReadThumbnail(*this, edge, bitmap, &faulted, false);
}

ThumbnailProvider::ProcessingResult ImageThumbnailProvider::MakeThumbnail(HBITMAP* bitmap) {
    LogMessage(L"Start Libav processing");
    const std::wstring extension = LocationExtension();
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    // Without a decode there is no FFmpeg code to explain.
    if (!ReadHeaderFacts(extension, &screenWidth, &screenHeight)) return ProcessingResult::Faulted();
    return ProcessingResult::FromFfmpeg(DecodeFirstPicture(extension == L"gif", screenWidth, screenHeight, bitmap));
}
