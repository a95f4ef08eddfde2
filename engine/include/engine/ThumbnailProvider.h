// The handler object the shell drives: both thumbnail protocols over one source, with the
// media-specific work left to the subclass hooks GuessLocation and ProcessThumbnail.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/EngineSettings.h"
#include "engine/MediaSource.h"
#include "platform/shell.h"

class ThumbnailProvider : public IInitializeWithStream,
                          public IInitializeWithItem,
                          public IThumbnailProvider,
                          public IPersistFile,
                          public IExtractImage2 {
public:
    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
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

    // Hooks. GuessLocation stores a format hint ("video.mkv") and leaves the stream at 0.
    // ProcessThumbnail finds `source`, `location`, `edge` and `settings` in place; it answers
    // S_OK with the bitmap, or E_NOTIMPL (also when there is no source).
    virtual void GuessLocation(IStream* stream, std::wstring& location) = 0;
    virtual HRESULT ProcessThumbnail(HBITMAP* bitmap) = 0;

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

    // The extension of the location's file name (after its last dot, not a folder's), lower-cased;
    // empty without one. The routes of the handlers are chosen by it.
    std::wstring LocationExtension() const;

protected:
    explicit ThumbnailProvider(REFCLSID clsid);
    virtual ~ThumbnailProvider();
    // Fills `settings` from the registry view of this library, sets the log switch.
    void LoadSettings();
    // Closes the demuxer, releases the stream and frees the source of the current request.
    void ReleaseSource();
    // The answer of a processing hook: S_OK when `result` is a success and a bitmap was made
    // ("Processing succeeded"). Otherwise frees a bitmap left behind, writes FFmpeg's text for
    // `result` when it is an FFmpeg code (and Debug is on), then `failedFormat` with the code
    // (-1 for a success without a bitmap) as its one argument, and answers E_NOTIMPL.
    HRESULT FinishProcessing(int32_t result, HBITMAP* bitmap, bool resultIsFfmpegCode, const wchar_t* failedFormat);

private:
    std::atomic<int32_t> refCount{1};
};
