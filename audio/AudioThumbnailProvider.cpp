// The cover-art search: prepare the source (skip a WavPack program stub), open it as an audio
// input (or read only the APEv2 tag of an OptimFROG file), then take the picture from the
// selected stream or decode it with the frame reader. When that ends without a picture, the
// handler reads the file's tags itself.
#include "AudioThumbnailProvider.h"

#include <new>

#include "ApeTag.h"
#include "AsfPicture.h"
#include "AudioSniffer.h"
#include "Id3v2Tag.h"
#include "WavPackStub.h"
#include "engine/Log.h"
#include "engine/MediaInput.h"
#include "engine/PictureToThumbnail.h"

AudioThumbnailProvider::AudioThumbnailProvider() : ThumbnailProvider(peekora::CLSID_HarkThumb, L"Processing failed") {}

IUnknown* AudioThumbnailProvider::Create() {
    return static_cast<IThumbnailProvider*>(new (std::nothrow) AudioThumbnailProvider());
}

void AudioThumbnailProvider::GuessLocation(IStream* stream, std::wstring& hint) {
    hint = GuessAudioLocation(stream);
}

// Takes the place of MediaInput::Open for OptimFROG files, which FFmpeg cannot demux: the
// input's first stream made from the APEv2 tag is selected as a picture attachment. 0, or -1
// without a usable tag or without a stream made from it.
int32_t AudioThumbnailProvider::OpenApeTagOnly(MediaInput& input) {
    AVFormatContext* context = input.FormatContext();
    if (!context || !context->pb) return -1;
    // The I/O belongs to the source: closing this never-opened context must not close it.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (ReadApeTag(context) <= 0) return -1;
    if (context->nb_streams == 0) return -1;
    input.SelectUndecodedStream(0, AVMEDIA_TYPE_ATTACHMENT);
    return 0;
}

int32_t AudioThumbnailProvider::FindCoverPicture(HBITMAP* bitmap) {
    const std::wstring extension = LocationExtension();
    if (extension == L"wv") {
        // FFmpeg's view of the file starts at the first block; its positions are relative to it.
        source->SetStartOffset(SkipToWavPackBlock(source->Stream()));
    }
    int32_t result = ResetInput(*source);
    if (result < 0) return result;

    MediaInput input(*source, location, kMediaAudio);
    const bool tagOnly = extension == L"ofr" || extension == L"ofs";
    // Audio inputs always look for a picture: the CoverArt setting is a video matter.
    result = tagOnly ? OpenApeTagOnly(input) : input.Open(settings.CoverArt, frameMode);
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
    if (result < 0 && !*bitmap && !source->Budget().Expired() && SUCCEEDED(CoverFromOwnTagReaders(bitmap))) return 0;
    return result;
}

// The tags FFmpeg leaves unread or gives up on, read by the handler itself: ID3v2 tags at the
// start (in front of a FLAC stream, a file that is only a tag, compressed frames), the APEv2 tag
// at the end (cover items whose file name has no picture extension), and the WM/Picture
// attributes of an ASF header.
HRESULT AudioThumbnailProvider::CoverFromOwnTagReaders(HBITMAP* bitmap) {
    EmbeddedPicture picture;
    Id3v2Budget budget;
    budget.outOfTime = [this] { return source->Budget().Expired(); };
    if (ReadId3v2Picture(source->Stream(), &picture, &budget)) {
        LogMessage(L"Cover picture found in the ID3v2 tag");
        if (SUCCEEDED(PictureToThumbnail(edge, picture.bytes.data(), picture.bytes.size(), bitmap))) return S_OK;
    }
    if (SUCCEEDED(CoverFromApeTag(bitmap))) return S_OK;
    if (ReadAsfPicture(source->Stream(), &picture)) {
        LogMessage(L"Cover picture found in the ASF header");
        return PictureToThumbnail(edge, picture.bytes.data(), picture.bytes.size(), bitmap);
    }
    return E_NOTIMPL;
}

HRESULT AudioThumbnailProvider::CoverFromApeTag(HBITMAP* bitmap) {
    // A fresh demuxer context that is never opened: the tag's items become its streams.
    if (ResetInput(*source) < 0) return E_NOTIMPL;
    // The reading loop may have spent its read allowance; the tag reader bounds its own reads.
    source->Budget().LimitFurtherReads(-1);
    AVFormatContext* context = source->FormatContext();
    ApeCover cover;
    if (ReadApeTag(context) <= 0 || !FindApeCover(context, &cover)) return E_NOTIMPL;
    LogMessage(L"Cover picture found in the APEv2 tag");
    return PictureToThumbnail(edge, cover.data, cover.size, bitmap);
}

ThumbnailProvider::ProcessingResult AudioThumbnailProvider::MakeThumbnail(HBITMAP* bitmap) {
    LogMessage(L"Start Libav processing");
    return ProcessingResult::FromFfmpeg(FindCoverPicture(bitmap));
}
