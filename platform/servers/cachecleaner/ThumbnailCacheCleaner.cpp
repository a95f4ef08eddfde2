// The cleaner object: the purge behind IEmptyVolumeCache, one at a time per process.
#include "ThumbnailCacheCleaner.h"

#include <atomic>
#include <string>

#include "CacheLocation.h"
#include "CachePurge.h"
#include "comserver/ExceptionBarrier.h"
#include "platform/debugapi.h"
#include "platform/fileapi.h"

namespace cachecleaner {
namespace {

constexpr LONG kErrorBusy = 170;  // ERROR_BUSY

// Set while a purge runs; the library is loaded once per process, so this is process-wide.
std::atomic<bool> gPurging{false};

// Each out pointer may be null and is then skipped; a non-null one gets null texts and zero flags.
void ClearTexts(LPWSTR* displayName, LPWSTR* description, DWORD* flags) {
    if (displayName) *displayName = nullptr;
    if (description) *description = nullptr;
    if (flags) *flags = 0;
}

}  // namespace

// IEmptyVolumeCache2 derives from IEmptyVolumeCache, so both interface queries are answered with
// the same IEmptyVolumeCache2 pointer.
std::span<const peekora::InterfaceEntry<ThumbnailCacheCleaner>> ThumbnailCacheCleaner::Interfaces() {
    static constexpr peekora::InterfaceEntry<ThumbnailCacheCleaner> kTable[] = {
        {&IID_IEmptyVolumeCache2, peekora::CastTo<ThumbnailCacheCleaner, IEmptyVolumeCache2>},
        {&IID_IEmptyVolumeCache, peekora::CastTo<ThumbnailCacheCleaner, IEmptyVolumeCache2>},
    };
    return kTable;
}

HRESULT ThumbnailCacheCleaner::Initialize(HKEY, LPCWSTR, LPWSTR* displayName, LPWSTR* description,
                                          DWORD* flags) {
    ClearTexts(displayName, description, flags);
    return S_OK;
}

HRESULT ThumbnailCacheCleaner::InitializeEx(HKEY, LPCWSTR, LPCWSTR, LPWSTR* displayName, LPWSTR* description,
                                            LPWSTR* buttonText, DWORD* flags) {
    ClearTexts(displayName, description, flags);
    if (buttonText) *buttonText = nullptr;
    return S_OK;
}

HRESULT ThumbnailCacheCleaner::GetSpaceUsed(DWORDLONG* used, IEmptyVolumeCacheCallBack*) {
    // Checked before the lambda runs, so the result is never written through a null pointer.
    if (!used) return E_POINTER;
    return peekora::CatchExceptions(L"GetSpaceUsed", nullptr, [&] {
        *used = CacheSpaceUsed(thumbcache::ThumbnailRoot());
        return S_OK;
    });
}

HRESULT ThumbnailCacheCleaner::Purge(DWORDLONG, IEmptyVolumeCacheCallBack*) {
    // exchange sets the flag and returns its previous value in one atomic step, so of two purges
    // that start together only one sees false and runs; the other returns busy at once and leaves
    // the flag to the first.
    if (gPurging.exchange(true)) return HRESULT_FROM_WIN32(kErrorBusy);
    const HRESULT hr = peekora::CatchExceptions(L"Purge", nullptr, [] {
        const PurgeResult result = PurgeCache(thumbcache::ThumbnailRoot());
        // Each entry that stayed behind gets its own debugger line; the purge's HRESULT is still
        // returned below.
        for (const std::string& line : result.notRemoved) {
            OutputDebugStringW(peekora::FromUtf8("ThumbnailCacheCleaner: not removed: " + line).c_str());
        }
        return result.result;
    });
    // Only the call that set the flag clears it here, after its purge has finished, so a later
    // Purge can run again.
    gPurging = false;
    return hr;
}

HRESULT ThumbnailCacheCleaner::ShowProperties(HWND) {
    return S_FALSE;
}

HRESULT ThumbnailCacheCleaner::Deactivate(DWORD* flags) {
    if (flags) *flags = 0;
    return S_OK;
}

}  // namespace cachecleaner
