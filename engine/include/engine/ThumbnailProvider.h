// The handler object the shell drives: both thumbnail protocols over one source, with the
// media-specific work left to the subclass hooks GuessLocation and ProcessThumbnail.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "comserver/ComServer.h"
#include "engine/EngineSettings.h"
#include "engine/MediaSource.h"
#include "platform/comobject.h"
#include "platform/shell.h"

class ThumbnailProvider : public peekora::ComObject<ThumbnailProvider, IInitializeWithStream, IInitializeWithItem,
                                                    IThumbnailProvider, IPersistFile, IExtractImage2>,
                          public peekora::CountedInServer {
public:
    // What QueryInterface answers; IThumbnailProvider first, so it is the object's identity.
    static std::span<const peekora::InterfaceEntry<ThumbnailProvider>> Interfaces();
    // IInitializeWithStream, IInitializeWithItem
    HRESULT Initialize(IStream* stream, DWORD mode) override;
    HRESULT Initialize(IShellItem* item, DWORD mode) override;
    // IThumbnailProvider
    HRESULT GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override;
    // IPersist, IPersistFile
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(LPCOLESTR fileName, DWORD mode) override;
    HRESULT Save(LPCOLESTR fileName, BOOL remember) override;
    HRESULT SaveCompleted(LPCOLESTR fileName) override;
    HRESULT GetCurFile(LPOLESTR* fileName) override;
    // IExtractImage, IExtractImage2
    HRESULT GetLocation(LPWSTR pathBuffer, DWORD chars, DWORD* priority, const SIZE* size, DWORD colorDepth,
                        DWORD* flags) override;
    HRESULT Extract(HBITMAP* bitmap) override;
    HRESULT GetDateStamp(FILETIME* stamp) override;

    // The extension of the location's file name (FileExtension), by which the handlers choose
    // their routes.
    std::wstring LocationExtension() const;

    // What the reading loop of a media input reads and counts on the handler object.
    const EngineSettings& Settings() const { return settings; }
    uint16_t Orientation() const { return orientation; }
    bool FrameMode() const { return frameMode; }
    int32_t RejectCount() const { return rejectCount; }
    void StartReadingLoop() { rejectCount = 0; }
    void CountRejection() { ++rejectCount; }

protected:
    // What a processing hook answers: a code and the kind of number it is, so that the failure
    // line prints it as what it is and FFmpeg's text is asked only for FFmpeg's codes.
    struct ProcessingResult {
        enum class Kind { Ffmpeg, HResult, Fault };
        int32_t code = -1;
        Kind kind = Kind::Fault;

        static ProcessingResult FromFfmpeg(int32_t code) { return {code, Kind::Ffmpeg}; }
        static ProcessingResult FromHResult(HRESULT hr) { return {static_cast<int32_t>(hr), Kind::HResult}; }
        static ProcessingResult Faulted() { return {-1, Kind::Fault}; }
    };

    explicit ThumbnailProvider(REFCLSID clsid, const wchar_t* failedFormat = L"Processing failed (%d)");
    ~ThumbnailProvider() override;

    // Hooks. GuessLocation stores a format hint ("video.mkv") and leaves the stream at 0.
    // MakeThumbnail finds `source`, `location`, `edge` and `settings` in place and leaves the
    // bitmap in *bitmap; a success without a bitmap counts as a failure.
    virtual void GuessLocation(IStream* stream, std::wstring& location) = 0;
    virtual ProcessingResult MakeThumbnail(HBITMAP* bitmap) = 0;

    // Fills `settings` from the registry view of this library, sets the log switch.
    void LoadSettings();
    // Closes the demuxer, releases the stream and frees the source of the current request.
    void ReleaseSource();

    CLSID classId;
    int32_t rejectCount = 0;
    bool frameMode = false;
    EngineSettings settings;
    std::wstring location;
    std::unique_ptr<MediaSource> source;
    int64_t creationTime = 0;
    int64_t modificationTime = 0;
    uint64_t fileSize = 0;
    uint32_t edge = 0;
    uint16_t orientation = 1;
    // The cache key identifies the file: a location and size and times that belong to it. False
    // for a format hint of a nameless stream and for an item whose file could not be examined.
    bool cacheKeyKnown = false;

private:
    // Makes the thumbnail of the current request: logs the start, runs the MakeThumbnail hook
    // (a fault, -1, without a source or when the hook throws) and ends with FinishProcessing.
    // S_OK with the bitmap, or E_NOTIMPL.
    HRESULT ProcessThumbnail(HBITMAP* bitmap);
    // The answer of a processing hook: S_OK when the code is a success and a bitmap was made
    // ("Processing succeeded"). Otherwise frees a bitmap left behind, writes FFmpeg's text for an
    // FFmpeg code (when Debug is on), then the failure line with the code (-1 for a success
    // without a bitmap), and answers E_NOTIMPL.
    HRESULT FinishProcessing(ProcessingResult result, HBITMAP* bitmap);

    // The failure line: "Processing failed (%d)" with the code, or the handler's own text.
    const wchar_t* failedFormat_;
};
