// Image stores of folders (Thumbs.db) made and read through the runtime's disk cache class, for
// the tests of systems before version 6.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "pages/TestPanels.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "platform/imagestore.h"
#include "platform/unique.h"

namespace peekora_test {

inline constexpr DWORD kExclusive = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A 4 by 4 picture of one colour, as an old entry of a store.
inline peekora::UniqueHBitmap OldPicture() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    peekora::UniqueHBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 16; ++i) pixels[i] = 0xFFFF0000u;
    return bitmap;
}

// One image store object of the runtime, loaded with a folder.
class FolderStore {
public:
    explicit FolderStore(const std::string& folder, DWORD loadMode = kExclusive) {
        EXPECT_EQ(CoCreateInstance(CLSID_ShellThumbnailDiskCache, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                   file_.ReleaseAndGetVoidAddress()),
                  S_OK);
        if (!file_) return;
        loaded_ = file_->Load(peekora::FromUtf8(folder).c_str(), loadMode);
        file_.As(IID_IShellImageStore, &store_);
    }
    ~FolderStore() {
        if (open_) store_->Close(&lock_);
    }
    HRESULT Loaded() const { return loaded_; }
    HRESULT Create() {
        const HRESULT hr = store_->Create(kExclusive, &lock_);
        open_ = SUCCEEDED(hr);
        return hr;
    }
    HRESULT Open() {
        const HRESULT hr = store_->Open(kExclusive, &lock_);
        open_ = SUCCEEDED(hr);
        return hr;
    }
    IShellImageStore* operator->() const { return store_.Get(); }
    // The entry's picture, or a null image when there is none.
    QImage Entry(const std::string& name) {
        HBITMAP bitmap = nullptr;
        if (FAILED(store_->GetEntry(peekora::FromUtf8(name).c_str(), kExclusive, &bitmap))) return {};
        const peekora::UniqueHBitmap owned(bitmap);
        return peekora::conf::ImageOfBitmap(owned.Get());
    }

private:
    ComPtr<IPersistFile> file_;
    ComPtr<IShellImageStore> store_;
    HRESULT loaded_ = E_FAIL;
    DWORD lock_ = 0;
    bool open_ = false;
};

// Gives `folder` a new store that holds OldPicture() under `name`.
inline void StoreOldPicture(const std::string& folder, const wchar_t* name) {
    FolderStore store(folder, kExclusive | STGM_CREATE);
    ASSERT_EQ(store.Create(), S_OK);
    ASSERT_EQ(store->AddEntry(name, nullptr, kExclusive, OldPicture().Get()), S_OK);
}

}  // namespace peekora_test
