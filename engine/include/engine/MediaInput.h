// One opened FFmpeg input of a request: selected stream, decoder and decoded-picture frame.
// Every FFmpeg call that parses file data runs inside the fault guard.
#pragma once

#include "platform/gdi.h"

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVStream;
struct AVFrame;
struct AVCodecContext;
class ThumbnailProvider;

enum MediaKind : int32_t { kMediaVideo = 1, kMediaAudio = 2, kMediaImage = 3 };

class MediaInput {
public:
    MediaInput(AVFormatContext** formatContextSlot, const std::wstring& name, MediaKind kind);
    ~MediaInput();  // Close
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    int32_t Open(bool coverArt, bool& frameMode);
    bool HasExtension(const wchar_t* extension) const;
    int32_t Seek(int64_t timestamp);
    int32_t SeekToFraction(double fraction, int64_t* timestamp);
    HRESULT ExtractCoverPicture(uint32_t edge, HBITMAP* bitmap);
    int32_t ReadThumbnail(ThumbnailProvider& provider, uint32_t edge, HBITMAP* bitmap, bool* faulted,
                          bool ignoreKeyFrameRule);
    void Close();

    AVFormatContext** formatContextSlot;
    AVFormatContext* formatContext;
    std::wstring inputName;
    int32_t streamIndex = -1;
    AVStream* selectedStream = nullptr;
    AVFrame* decodedFrame = nullptr;
    AVCodecContext* codecContext = nullptr;  // the selected stream's decoder, made from its codecpar
    int32_t selectedType = 0;                // AVMEDIA_TYPE_VIDEO, _AUDIO or _ATTACHMENT
    MediaKind mediaKind;
    // Largest reduced-resolution decoding factor (0-3) the decoder may use; the chosen factor
    // keeps the decoded picture at least as large as the thumbnail of `lowresEdge` needs.
    int32_t maxLowres = 0;
    uint32_t lowresEdge = 0;
};
