// The cover-art search: prepare the source (skip a WavPack program stub), open it as an audio
// input (or read only the APEv2 tag of an OptimFROG file), then take the picture from the
// selected stream or decode it with the frame reader.
#include "AudioThumbnailProvider.h"

#include "ApeTag.h"
#include "AudioSniffer.h"
#include "WavPackStub.h"
#include "engine/Log.h"
#include "engine/MediaInput.h"

#include <new>

AudioThumbnailProvider::AudioThumbnailProvider() : ThumbnailProvider(peekora::CLSID_HarkThumb) {}

ThumbnailProvider* AudioThumbnailProvider::Create() {
    return new (std::nothrow) AudioThumbnailProvider();
}

void AudioThumbnailProvider::GuessLocation(IStream* stream, std::wstring& hint) {
    hint = GuessAudioLocation(stream);
}

int32_t AudioThumbnailProvider::FindCoverPicture(HBITMAP* bitmap) {
    const std::wstring extension = LocationExtension();
    if (extension == L"wv") {
        // FFmpeg's view of the file starts at the first block; its positions are relative to it.
        source->startOffset = SkipToWavPackBlock(source->stream);
    }
    int32_t result = ResetInput(*source);
    if (result < 0) return result;

    MediaInput input(&source->formatContext, location, kMediaAudio);
    const bool tagOnly = extension == L"ofr" || extension == L"ofs";
    // Audio inputs always look for a picture: the CoverArt setting is a video matter.
    result = tagOnly ? OpenApeTagOnly(input, frameMode) : input.Open(settings.CoverArt, frameMode);
    if (result >= 0 && FAILED(input.ExtractCoverPicture(edge, bitmap))) {
        if (tagOnly) {
            result = -1;  // no demuxer was opened: there is nothing to decode
        } else {
            frameMode = false;
            bool faulted = false;
            result = input.ReadThumbnail(*this, edge, bitmap, &faulted, false);
        }
    }
    input.Close();
    return result;
}

HRESULT AudioThumbnailProvider::ProcessThumbnail(HBITMAP* bitmap) {
    if (!bitmap) return E_POINTER;
    *bitmap = nullptr;
    int32_t result = -1;
    try {
        LogMessage(L"Start processing %ls. Size = %d", location.c_str(), static_cast<int>(edge));
        LogMessage(L"Start Libav processing");
        if (source && source->stream) result = FindCoverPicture(bitmap);
    } catch (...) {
        result = -1;
    }
    return FinishProcessing(result, bitmap, result < 0, L"Processing failed");
}
