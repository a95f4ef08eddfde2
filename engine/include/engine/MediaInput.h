// One opened FFmpeg input of a request: selected stream, decoder and decoded-picture frame.
// Every FFmpeg call that parses file data runs inside the fault guard.
#pragma once

#include <cstdint>
#include <string>

#include "engine/MediaSource.h"
#include "platform/ffmpeg_owners.h"
#include "platform/gdi.h"

class ThumbnailProvider;

enum MediaKind : int32_t { kMediaVideo = 1, kMediaAudio = 2, kMediaImage = 3 };

class MediaInput {
public:
    // An input over the source's demuxer context, which the source keeps owning. The input
    // never outlives the demuxer it was opened over (the next ResetInput ends it).
    MediaInput(MediaSource& source, std::wstring name, MediaKind kind);
    ~MediaInput();  // Close
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens the demuxer, reads stream information, selects the stream that gives the picture
    // and opens its decoder. >= 0 on success, FFmpeg's negative code, or -1 after a fault.
    int32_t Open(bool coverArt, bool& frameMode);
    int32_t Seek(int64_t timestamp);
    int32_t SeekToFraction(double fraction, int64_t* timestamp);
    HRESULT ExtractCoverPicture(uint32_t edge, HBITMAP* bitmap);
    int32_t ReadThumbnail(ThumbnailProvider& provider, uint32_t edge, HBITMAP* bitmap, bool* faulted,
                          bool ignoreKeyFrameRule);
    void Close();

    // Lets the decoder use reduced-resolution decoding up to `maxLowres` (0-3), choosing the
    // largest factor that keeps the picture at least as large as the thumbnail of `edge`.
    // Takes effect at Open.
    void AllowReducedResolution(int32_t maxLowres, uint32_t edge) {
        maxLowres_ = maxLowres;
        lowresEdge_ = edge;
    }
    // New pictures of a decoder for `codec` start neutral grey, so that a picture whose data
    // ends early (a cut JPEG) shows its missing part grey. Takes effect at Open.
    void StartPicturesNeutral(AVCodecID codec) { neutralCodec_ = codec; }
    // Selects a stream without a decoder: for a demuxer context whose streams were made
    // without opening it (an APEv2 tag's items), whose cover the picture codec then reads.
    void SelectUndecodedStream(int32_t index, int32_t type);

    const std::wstring& InputName() const { return inputName_; }
    AVFormatContext* FormatContext() const { return source_.FormatContext(); }
    int32_t StreamIndex() const { return streamIndex_; }
    AVStream* SelectedStream() const { return selectedStream_; }
    int32_t SelectedType() const { return selectedType_; }  // AVMEDIA_TYPE_VIDEO, _AUDIO or _ATTACHMENT
    AVCodecContext* CodecContext() const { return codecContext_.get(); }
    AVFrame* DecodedFrame() const { return decodedFrame_.get(); }
    RequestBudget& Budget() { return source_.Budget(); }

    // What the stream choice of Open found (defined with Open).
    struct StreamChoice;

private:
    int32_t OpenDemuxer(bool& frameMode);
    int32_t ReadStreamInformation();
    int32_t ChooseStream(bool coverArt, bool& frameMode, StreamChoice* choice);
    int32_t OpenDecoder(const StreamChoice& choice);
    // The decoders' pixel limit for this input.
    int64_t MaxPixels() const;

    MediaSource& source_;
    std::wstring inputName_;
    MediaKind mediaKind_;
    int32_t streamIndex_ = -1;
    AVStream* selectedStream_ = nullptr;
    int32_t selectedType_ = 0;
    peekora::FramePtr decodedFrame_;
    peekora::CodecContextPtr codecContext_;  // the selected stream's decoder, made from its codecpar
    int32_t maxLowres_ = 0;
    uint32_t lowresEdge_ = 0;
    AVCodecID neutralCodec_ = AV_CODEC_ID_NONE;
};
