// The thumbnail cache's cleaner object: IEmptyVolumeCache2 over the freedesktop thumbnail cache.
#pragma once

#include <span>

#include "comserver/ComServer.h"
#include "platform/comobject.h"
#include "platform/emptyvolumecache.h"

namespace cachecleaner {

// Purge empties the cache's size folders and fail/ of $XDG_CACHE_HOME/thumbnails (see
// PurgeCache) and returns when done: S_OK when everything went; a failure when an entry stayed
// (HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) for permissions, else E_FAIL), each such entry named
// in a line of the debugger output; HRESULT_FROM_WIN32(ERROR_BUSY) at once, touching nothing,
// while another purge of the process runs. GetSpaceUsed answers the bytes of the files a purge
// would remove. Initialize and InitializeEx accept any volume and hand out no texts (null);
// ShowProperties has nothing to show (S_FALSE); Deactivate asks for nothing (flags 0).
class ThumbnailCacheCleaner final : public peekora::ComObject<ThumbnailCacheCleaner, IEmptyVolumeCache2>,
                                    public peekora::CountedInServer {
public:
    static std::span<const peekora::InterfaceEntry<ThumbnailCacheCleaner>> Interfaces();

    HRESULT Initialize(HKEY key, LPCWSTR volume, LPWSTR* displayName, LPWSTR* description, DWORD* flags) override;
    HRESULT GetSpaceUsed(DWORDLONG* used, IEmptyVolumeCacheCallBack* callback) override;
    HRESULT Purge(DWORDLONG spaceToFree, IEmptyVolumeCacheCallBack* callback) override;
    HRESULT ShowProperties(HWND window) override;
    HRESULT Deactivate(DWORD* flags) override;
    HRESULT InitializeEx(HKEY key, LPCWSTR volume, LPCWSTR keyName, LPWSTR* displayName, LPWSTR* description,
                         LPWSTR* buttonText, DWORD* flags) override;

private:
    ~ThumbnailCacheCleaner() override = default;
};

}  // namespace cachecleaner
