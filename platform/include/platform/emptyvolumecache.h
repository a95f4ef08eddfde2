// Disk-cleanup handlers: IEmptyVolumeCache, which frees what a cache holds on a volume, and the
// system thumbnail cache's cleaner class. Linux: the cleaner purges the freedesktop thumbnail
// cache of the user ($XDG_CACHE_HOME/thumbnails).
#pragma once

#include "platform/com.h"
#include "platform/registry.h"

using DWORDLONG = uint64_t;
struct HWND__;
using HWND = HWND__*;

// Progress reports of a cleanup; only null is passed by this system, so it stays opaque.
struct IEmptyVolumeCacheCallBack;

struct IEmptyVolumeCache : public IUnknown {
    virtual HRESULT Initialize(HKEY key, LPCWSTR volume, LPWSTR* displayName, LPWSTR* description,
                               DWORD* flags) = 0;
    virtual HRESULT GetSpaceUsed(DWORDLONG* used, IEmptyVolumeCacheCallBack* callback) = 0;
    virtual HRESULT Purge(DWORDLONG spaceToFree, IEmptyVolumeCacheCallBack* callback) = 0;
    virtual HRESULT ShowProperties(HWND window) = 0;
    virtual HRESULT Deactivate(DWORD* flags) = 0;
};

// The second version adds one slot after the first's; a caller that asks for it (as the
// configuration tool does) gets the same object.
struct IEmptyVolumeCache2 : public IEmptyVolumeCache {
    virtual HRESULT InitializeEx(HKEY key, LPCWSTR volume, LPCWSTR keyName, LPWSTR* displayName,
                                 LPWSTR* description, LPWSTR* buttonText, DWORD* flags) = 0;
};

extern "C" {
PEEKORA_API extern const IID IID_IEmptyVolumeCache;          // {8FCE5227-04DA-11D1-A004-00805F8ABE06}
PEEKORA_API extern const IID IID_IEmptyVolumeCache2;         // {02B7E3BA-4DB3-11D2-B2D9-00C04F8EEC8C}
PEEKORA_API extern const CLSID CLSID_ThumbnailCacheCleaner;  // {889900C3-59F3-4C2F-AE21-A409EA01E605}
}
