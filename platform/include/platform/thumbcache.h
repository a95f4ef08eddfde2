// The system thumbnail cache: IThumbnailCache hands out thumbnails of shell items as shared
// bitmaps, from its store or freshly extracted through the item's thumbnail handler.
// Linux: the class is served by the runtime's stand-in server, backed by the freedesktop
// thumbnail cache ($XDG_CACHE_HOME/thumbnails) that the desktop's file managers read.
#pragma once

#include "platform/com.h"
#include "platform/shell.h"

using WTS_FLAGS = DWORD;
constexpr WTS_FLAGS WTS_EXTRACT = 0x00;
constexpr WTS_FLAGS WTS_INCACHEONLY = 0x01;
constexpr WTS_FLAGS WTS_FASTEXTRACT = 0x02;
constexpr WTS_FLAGS WTS_FORCEEXTRACTION = 0x04;
constexpr WTS_FLAGS WTS_SLOWRECLAIM = 0x08;
constexpr WTS_FLAGS WTS_EXTRACTDONOTCACHE = 0x20;
constexpr WTS_FLAGS WTS_SCALETOREQUESTEDSIZE = 0x40;

using WTS_CACHEFLAGS = DWORD;
constexpr WTS_CACHEFLAGS WTS_DEFAULT = 0x0;
constexpr WTS_CACHEFLAGS WTS_LOWQUALITY = 0x1;
constexpr WTS_CACHEFLAGS WTS_CACHED = 0x2;

struct WTS_THUMBNAILID {
    BYTE rgbKey[16];
};

constexpr HRESULT WTS_E_FAILEDEXTRACTION = static_cast<HRESULT>(0x8004B200L);
constexpr HRESULT WTS_E_EXTRACTIONTIMEDOUT = static_cast<HRESULT>(0x8004B201L);
constexpr HRESULT WTS_E_FASTEXTRACTIONNOTSUPPORTED = static_cast<HRESULT>(0x8004B203L);

// A thumbnail bitmap owned by the cache's object: GetSharedBitmap lends it (valid while the
// object lives), Detach hands it over to the caller.
struct ISharedBitmap : IUnknown {
    virtual HRESULT GetSharedBitmap(HBITMAP* bitmap) = 0;
    virtual HRESULT GetSize(SIZE* size) = 0;
    virtual HRESULT GetFormat(WTS_ALPHATYPE* alpha) = 0;
    virtual HRESULT InitializeBitmap(HBITMAP bitmap, WTS_ALPHATYPE alpha) = 0;
    virtual HRESULT Detach(HBITMAP* bitmap) = 0;
};

struct IThumbnailCache : IUnknown {
    // The item's thumbnail for an edge of `size` pixels (at most 1024). `thumbnail`, `outFlags`
    // and `id` may each be null.
    virtual HRESULT GetThumbnail(IShellItem* item, UINT size, WTS_FLAGS flags, ISharedBitmap** thumbnail,
                                 WTS_CACHEFLAGS* outFlags, WTS_THUMBNAILID* id) = 0;
    virtual HRESULT GetThumbnailByID(WTS_THUMBNAILID id, UINT size, ISharedBitmap** thumbnail,
                                     WTS_CACHEFLAGS* outFlags) = 0;
};

extern "C" {
PEEKORA_API extern const CLSID CLSID_LocalThumbnailCache;  // {50EF4544-AC9F-4A8E-B21B-8A26180DB13F}
PEEKORA_API extern const IID IID_IThumbnailCache;          // {F676C15D-596A-4CE2-8234-33996F445DB1}
PEEKORA_API extern const IID IID_ISharedBitmap;            // {091162A4-BC96-411F-AAE8-C5122CD03363}
}
