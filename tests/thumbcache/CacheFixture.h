// The fixture of the thumbnail cache tests: a private machine root and cache folder, ReelThumb
// registered (which associates .mkv), a small clip, and the cache object activated the way the
// configuration tool activates it; the live-bitmap count is checked when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "CacheEntry.h"
#include "ThumbnailPictures.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/TempRoot.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/shell.h"
#include "platform/thumbcache.h"

namespace peekora_test {

// What one GetThumbnail call gave.
struct CacheAnswer {
    HRESULT hr = E_FAIL;
    bool hasBitmap = false;
    SIZE size{};
    WTS_CACHEFLAGS flags = 0;
    WTS_THUMBNAILID id{};
};

class CacheTest : public RootTest {
protected:
    void SetUp() override {
        root_.CaptureDebugOutput();
        setenv("XDG_CACHE_HOME", root_.File("xdg-cache").c_str(), 1);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
        bitmapsBefore_ = peekora::LiveBitmapCount();
        ASSERT_EQ(CoCreateInstance(CLSID_LocalThumbnailCache, nullptr, CLSCTX_INPROC_SERVER, IID_IThumbnailCache,
                                   cache_.ReleaseAndGetVoidAddress()),
                  S_OK);
    }
    void TearDown() override {
        cache_ = nullptr;
        CoFreeUnusedLibraries();
        CoUninitialize();
        EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_) << "a bitmap leaked";
        unsetenv("XDG_CACHE_HOME");
        unsetenv("PEEKORA_WINDOWS_VERSION");
    }

    std::string CacheRoot() const { return root_.File("xdg-cache/thumbnails"); }

    // A 320x240 clip that ReelThumb reads.
    std::string MakeClip(const std::string& name = "clip.mkv") {
        return CopySharedMedia("testsrc2-320x240-25fps-1s-mpeg4-q3.mkv", root_.Path(), name);
    }

    // The entry of `path` in the folder that serves `size`.
    std::string EntryOf(const std::string& path, UINT size) const {
        return thumbcache::EntryPath(CacheRoot(), *thumbcache::FolderForSize(size), thumbcache::FileUri(path));
    }

    // The shared bitmap of a plain request, or null (with a test failure).
    ComPtr<ISharedBitmap> SharedThumbnail(const std::string& path, UINT size) {
        ComPtr<IShellItem> item;
        EXPECT_EQ(SHCreateItemFromParsingName(peekora::FromUtf8(path).c_str(), nullptr, IID_IShellItem,
                                              item.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<ISharedBitmap> shared;
        if (item) {
            EXPECT_EQ(
                cache_->GetThumbnail(item.Get(), size, WTS_EXTRACT, shared.ReleaseAndGetAddressOf(), nullptr, nullptr),
                S_OK);
        }
        return shared;
    }

    // Asks the cache; `pixels`, when given, gets the bitmap's picture.
    CacheAnswer Ask(const std::string& path, UINT size, WTS_FLAGS flags, peekora::Picture* pixels = nullptr,
                    bool wantBitmap = true) {
        CacheAnswer answer;
        ComPtr<IShellItem> item;
        answer.hr = SHCreateItemFromParsingName(peekora::FromUtf8(path).c_str(), nullptr, IID_IShellItem,
                                                item.ReleaseAndGetVoidAddress());
        if (FAILED(answer.hr)) return answer;
        ComPtr<ISharedBitmap> shared;
        answer.hr = cache_->GetThumbnail(
            item.Get(), size, flags, wantBitmap ? shared.ReleaseAndGetAddressOf() : nullptr, &answer.flags, &answer.id);
        answer.hasBitmap = shared.Get() != nullptr;
        if (shared) {
            EXPECT_EQ(shared->GetSize(&answer.size), S_OK);
            HBITMAP bitmap = nullptr;
            EXPECT_EQ(shared->GetSharedBitmap(&bitmap), S_OK);
            if (pixels) {
                EXPECT_TRUE(peekora::PictureFromBitmap(bitmap, pixels));
            }
        }
        return answer;
    }

    ComPtr<IThumbnailCache> cache_;
    int bitmapsBefore_ = 0;
};

}  // namespace peekora_test
