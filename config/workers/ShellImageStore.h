// A folder's image store (its Thumbs.db), opened through the shell's thumbnail disk cache.
#pragma once

#include <string>

#include "platform/imagestore.h"

namespace peekora::conf {

// The mode stores are opened in: read-write, keeping every other opener out.
inline constexpr DWORD kExclusiveReadWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Owns one opened image store and its lock cookie; going away closes the store with the cookie
// and releases it.
class CShellImageStorePtr {
public:
    CShellImageStorePtr() = default;
    ~CShellImageStorePtr();
    CShellImageStorePtr(const CShellImageStorePtr&) = delete;
    CShellImageStorePtr& operator=(const CShellImageStorePtr&) = delete;

    // Takes the image store of a loaded disk cache and opens it in `mode`.
    HRESULT Open(IPersistFile* diskCache, DWORD mode);
    IShellImageStore* operator->() const { return store_.Get(); }
    explicit operator bool() const { return static_cast<bool>(store_); }

private:
    ComPtr<IShellImageStore> store_;
    DWORD lock_ = 0;
};

enum class FolderStore {
    NotLoaded,  // the folder has no store, or it cannot be read
    NotOpened,  // the store is there but could not be opened (locked, damaged)
    Opened,
};

// Loads the store of `folder` into the disk cache and opens it, read-write and exclusive.
FolderStore OpenFolderStore(IPersistFile* diskCache, const std::wstring& folder, CShellImageStorePtr* store);

}  // namespace peekora::conf
