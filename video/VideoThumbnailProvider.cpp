// The video frame strategy: route by extension, cover picture first when allowed, MPEG-4 track
// orientation, then up to four reading loops with growing patience and finally no quality gate.
#include "VideoThumbnailProvider.h"

#include "FlashRenderer.h"
#include "Mp4Orientation.h"
#include "VideoSniffer.h"
#include "engine/Log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <limits>
#include <new>
#include <string_view>

namespace {

// MaxRetryCount grows fourfold for the tries from the start of the file; a huge configured
// value must stay huge rather than wrap round to a count that disables the gate.
int32_t TimesFour(int32_t count) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    if (count > kMax / 4) return kMax;
    if (count < kMin / 4) return kMin;
    return count * 4;
}

}  // namespace

// A still picture's one picture is no video, whatever the file's name says; the image handler
// is for it.
bool VideoThumbnailProvider::IsStillPictureFormat(const AVFormatContext* context) {
    if (!context || !context->iformat || !context->iformat->name) return false;
    const std::string_view name = context->iformat->name;
    return name == "image2" || name == "image2pipe" || (name.size() > 5 && name.substr(name.size() - 5) == "_pipe");
}

VideoThumbnailProvider::VideoThumbnailProvider() : ThumbnailProvider(peekora::CLSID_ReelThumb) {}

IUnknown* VideoThumbnailProvider::Create() {
    return static_cast<IThumbnailProvider*>(new (std::nothrow) VideoThumbnailProvider());
}

void VideoThumbnailProvider::GuessLocation(IStream* stream, std::wstring& hint) {
    hint = GuessVideoLocation(stream);
}

bool VideoThumbnailProvider::LocationHasExtension(std::initializer_list<const wchar_t*> extensions) const {
    const std::wstring extension = LocationExtension();
    for (const wchar_t* wanted : extensions)
        if (extension == wanted) return true;
    return false;
}

ThumbnailProvider::ProcessingResult VideoThumbnailProvider::MakeThumbnail(HBITMAP* bitmap) {
    if (LocationHasExtension({L"swf"})) {
        LogMessage(L"Start SWF processing");
        FlashRenderer renderer(settings, edge, location, source.get());
        return ProcessingResult::FromHResult(renderer.Render(bitmap));
    }
    LogMessage(L"Start Libav processing");
    bool coverUnusable = false;
    int32_t result = ProcessWithFfmpeg(bitmap, settings.CoverArt, &coverUnusable);
    if (coverUnusable) {
        // A cover picture that cannot be shown must not cost the video its thumbnail.
        LogMessage(L"Cover picture unusable, reading the video frames.");
        result = ProcessWithFfmpeg(bitmap, false, &coverUnusable);
    }
    return ProcessingResult::FromFfmpeg(result);
}

int32_t VideoThumbnailProvider::OpenInput(bool coverArt, std::unique_ptr<MediaInput>& input) {
    input.reset();  // a media input never outlives the demuxer it was made over
    int32_t result = ResetInput(*source);
    if (result < 0) return result;
    input = std::make_unique<MediaInput>(*source, location, kMediaVideo);
    result = input->Open(coverArt, frameMode);
    if (result >= 0 && IsStillPictureFormat(source->FormatContext())) {
        LogMessage(L"A still picture (%s) is not a video.", source->FormatContext()->iformat->name);
        return AVERROR_INVALIDDATA;
    }
    return result;
}

int32_t VideoThumbnailProvider::ProcessWithFfmpeg(HBITMAP* bitmap, bool coverArt, bool* coverUnusable) {
    *coverUnusable = false;
    std::unique_ptr<MediaInput> input;
    int32_t result = OpenInput(coverArt, input);
    if (result < 0) {
        // Open leaves frameMode false once it has chosen a cover picture; a cover whose decoder
        // will not open is as unusable as one that does not decode.
        if (coverArt && input && input->SelectedStream() && !frameMode) {
            *coverUnusable = true;
        } else if (result == AVERROR_DECODER_NOT_FOUND) {
            LogMessage(L"Start fallback processing");
        }
        return result;
    }

    if (SUCCEEDED(input->ExtractCoverPicture(edge, bitmap))) return 0;
    const bool cover = !frameMode;
    if (cover && input->SelectedType() != AVMEDIA_TYPE_VIDEO) {
        // An attachment whose bytes are no picture: it has no packets to decode either.
        *coverUnusable = coverArt;
        return -1;
    }

    // Every name of the ISO media family (QuickTime, MPEG-4, 3GPP, Flash MP4) keeps its turn in
    // the track matrix.
    if (LocationHasExtension({L"mov", L"m4v", L"mp4", L"qt", L"moov", L"hdmov", L"3gp", L"3gpp", L"3ga", L"3g2",
                              L"3gp2", L"3gpp2", L"f4v", L"lrv", L"mp4v", L"mpv4"}) &&
        input->SelectedStream()) {
        LogMessage(L"Mpeg4 detected.");
        orientation = DetermineMp4Orientation(source->Stream(), input->SelectedStream()->id, orientation);
        LogMessage(L"Determined orientation: %i", static_cast<int>(orientation));
    }

    int64_t position = 0;
    if (frameMode && input->SeekToFraction(settings.PositionSeek, &position) < 0) {
        // The container cannot seek there: read from the start of a fresh demuxer instead.
        position = 0;
        result = OpenInput(coverArt, input);
        if (result < 0) {
            if (result == AVERROR_DECODER_NOT_FOUND) LogMessage(L"Start fallback processing");
            return result;
        }
    }

    LogMessage(L"Initial seek position is %lld.", static_cast<long long>(position));
    bool faulted = false;
    result = input->ReadThumbnail(*this, edge, bitmap, &faulted, false);
    if (result >= 0 || faulted || result == AVERROR_EXIT) return result;
    if (cover) {
        *coverUnusable = coverArt;
        return result;
    }
    return RetryReading(*input, position, bitmap);
}

int32_t VideoThumbnailProvider::RetryReading(MediaInput& input, int64_t initialPosition, HBITMAP* bitmap) {
    bool faulted = false;

    LogMessage(L"2nd try. New seek position is 0.");
    int32_t result = input.Seek(0);
    if (result < 0) return result;
    const int32_t savedRetryCount = settings.MaxRetryCount;
    settings.MaxRetryCount = TimesFour(savedRetryCount);
    result = input.ReadThumbnail(*this, edge, bitmap, &faulted, true);
    if (result >= 0 || faulted || result == AVERROR_EXIT) return result;

    LogMessage(L"3rd try. New seek position is %lld, luminance & entropy disabled.",
               static_cast<long long>(initialPosition));
    settings.Luminance = false;
    settings.Entropy = false;
    settings.MaxRetryCount = savedRetryCount;
    result = input.Seek(initialPosition);
    if (result < 0) return result;
    result = input.ReadThumbnail(*this, edge, bitmap, &faulted, false);
    if (result >= 0 || faulted || result == AVERROR_EXIT) return result;

    LogMessage(L"4th try. New seek position is 0, luminance & entropy disabled.");
    settings.MaxRetryCount = TimesFour(settings.MaxRetryCount);
    result = input.Seek(0);
    if (result < 0) return result;
    return input.ReadThumbnail(*this, edge, bitmap, &faulted, true);
}
