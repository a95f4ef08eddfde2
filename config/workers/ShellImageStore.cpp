// Opening and closing a folder's image store.
#include "ShellImageStore.h"

namespace peekora::conf {
CShellImageStorePtr::~CShellImageStorePtr() {
    // Only a store that Open fully opened is closed, with the lock cookie its Open handed back.
    if (store_) store_->Close(&lock_);
}

HRESULT CShellImageStorePtr::Open(IPersistFile* diskCache, DWORD mode) {
    ComPtr<IShellImageStore> store;
    if (HRESULT hr = diskCache->QueryInterface(IID_IShellImageStore, store.ReleaseAndGetVoidAddress()); FAILED(hr)) {
        return hr;
    }
    DWORD lock = 0;
    if (HRESULT hr = store->Open(mode, &lock); FAILED(hr)) return hr;
    // Set only after both steps succeed, so a failed Open leaves nothing for the destructor to
    // close.
    store_ = std::move(store);
    lock_ = lock;
    return S_OK;
}

FolderStore OpenFolderStore(IPersistFile* diskCache, const std::wstring& folder, CShellImageStorePtr* store) {
    // A failed load returns before `store` is touched.
    if (FAILED(diskCache->Load(folder.c_str(), kExclusiveReadWrite))) return FolderStore::NotLoaded;
    return SUCCEEDED(store->Open(diskCache, kExclusiveReadWrite)) ? FolderStore::Opened : FolderStore::NotOpened;
}

}  // namespace peekora::conf
