// The thumbnail cache object's COM surface: argument checks, the item's path and the shared
// bitmap of the answer.
#include "ThumbnailCache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CacheRequest.h"
#include "SharedBitmap.h"
#include "ThumbnailPictures.h"
#include "comserver/ExceptionBarrier.h"
#include "platform/unique.h"

namespace thumbcache {
namespace {

// Hands the answer out at the requested size.
HRESULT Deliver(const CacheAnswer& answer, UINT size, bool scaleToSize, ISharedBitmap** thumbnail,
                WTS_CACHEFLAGS* outFlags) {
    // Without a thumbnail pointer no bitmap is built and only the flags are filled in.
    if (thumbnail != nullptr) {
        peekora::Picture shown;
        HRESULT hr = FitPicture(answer.picture, size, scaleToSize, &shown);
        if (FAILED(hr)) return hr;
        // The handle stays owned here until the SharedBitmap exists, so a failed allocation below
        // leaves nothing behind.
        peekora::UniqueHBitmap bitmap(peekora::BitmapFromPicture(shown));
        if (!bitmap) return E_OUTOFMEMORY;
        auto* shared = new (std::nothrow) SharedBitmap(bitmap.Get(), WTSAT_ARGB);
        if (shared == nullptr) return E_OUTOFMEMORY;
        // Ownership has passed to `shared`, so the holder lets the handle go.
        bitmap.Release();
        *thumbnail = shared;
    }
    if (outFlags != nullptr) {
        *outFlags = answer.cached ? WTS_CACHED : WTS_DEFAULT;
        // The flag reflects the picture behind the answer, not the one handed out: a 96x64 picture
        // asked at 128 is low quality even when scaled up to 128.
        if (std::max(answer.picture.width, answer.picture.height) < size) *outFlags |= WTS_LOWQUALITY;
    }
    return S_OK;
}

// Outputs are cleared first, so every failure below leaves a null thumbnail and WTS_DEFAULT.
void ClearOutputs(ISharedBitmap** thumbnail, WTS_CACHEFLAGS* outFlags) {
    if (thumbnail != nullptr) *thumbnail = nullptr;
    if (outFlags != nullptr) *outFlags = WTS_DEFAULT;
}

}  // namespace

std::span<const peekora::InterfaceEntry<ThumbnailCache>> ThumbnailCache::Interfaces() {
    static constexpr peekora::InterfaceEntry<ThumbnailCache> kTable[] = {
        {&IID_IThumbnailCache, peekora::CastTo<ThumbnailCache, IThumbnailCache>}};
    return kTable;
}

HRESULT ThumbnailCache::GetThumbnail(IShellItem* item, UINT size, WTS_FLAGS flags, ISharedBitmap** thumbnail,
                                     WTS_CACHEFLAGS* outFlags, WTS_THUMBNAILID* id) {
    return peekora::CatchExceptions(L"IThumbnailCache::GetThumbnail", nullptr, [&]() -> HRESULT {
        ClearOutputs(thumbnail, outFlags);
        // The size is also checked here, so an invalid size fails before the item is asked for its
        // path.
        if (item == nullptr || FolderForSize(size) == nullptr) return E_INVALIDARG;
        // Asking for the cache only and forcing extraction at once contradict each other.
        if ((flags & WTS_INCACHEONLY) && (flags & WTS_FORCEEXTRACTION)) return E_INVALIDARG;
        peekora::UniqueCoTaskMem path;
        LPWSTR name = nullptr;
        HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &name);
        // The string is taken into the holder before the result is checked, so it is freed on
        // every return.
        path.Reset(name);
        if (FAILED(hr)) return hr;
        if (name == nullptr) return E_FAIL;

        CacheAnswer answer;
        Md5 digest{};
        // The digest is copied to `id` only after a successful answer.
        if (FAILED(hr = AnswerRequest(name, size, flags, &answer, &digest))) return hr;
        if (id != nullptr) std::memcpy(id->rgbKey, digest.data(), digest.size());
        return Deliver(answer, size, (flags & WTS_SCALETOREQUESTEDSIZE) != 0, thumbnail, outFlags);
    });
}

HRESULT ThumbnailCache::GetThumbnailByID(WTS_THUMBNAILID id, UINT size, ISharedBitmap** thumbnail,
                                         WTS_CACHEFLAGS* outFlags) {
    return peekora::CatchExceptions(L"IThumbnailCache::GetThumbnailByID", nullptr, [&]() -> HRESULT {
        ClearOutputs(thumbnail, outFlags);
        if (FolderForSize(size) == nullptr) return E_INVALIDARG;
        Md5 digest{};
        // The first 16 bytes of the key become the MD5 that names the entry file.
        std::memcpy(digest.data(), id.rgbKey, digest.size());
        CacheAnswer answer;
        const HRESULT hr = AnswerById(digest, size, &answer);
        if (FAILED(hr)) return hr;
        // No flags come with a request by ID, so a larger picture is reduced and a smaller one
        // kept.
        return Deliver(answer, size, false, thumbnail, outFlags);
    });
}

}  // namespace thumbcache
