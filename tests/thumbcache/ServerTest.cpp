// The server library itself: its exports, its class key, and a shared bitmap that keeps the
// library loaded after the cache object is gone.

#include "CacheFixture.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

using ServerTest = CacheTest;

TEST_F(ServerTest, OnlyTheFourServerFunctionsAreExported) {
    ExpectOnlyServerExports(THUMBNAIL_CACHE_LIBRARY, {"moduleObjectCount",
                                                      "_ZN10thumbcache5Md5OfERKNSt7__cxx1112basic_stringIcSt11char_"
                                                      "traitsIcESaIcEEE"});
}

TEST_F(ServerTest, RegistrationWritesTheClassKeyAndActivationStillWorks) {
    ASSERT_EQ(RegisterHandlerLibrary(THUMBNAIL_CACHE_LIBRARY), S_OK);
    const std::wstring key = L"CLSID\\" + peekora::GuidToString(CLSID_LocalThumbnailCache) + L"\\InprocServer32";
    const std::optional<std::wstring> server = peekora::ReadRegistryString(HKEY_CLASSES_ROOT, key, nullptr);
    ASSERT_TRUE(server);
    EXPECT_EQ(std::filesystem::canonical(peekora::ToUtf8(*server)),
              std::filesystem::canonical(THUMBNAIL_CACHE_LIBRARY));

    ComPtr<IThumbnailCache> registered;
    EXPECT_EQ(CoCreateInstance(CLSID_LocalThumbnailCache, nullptr, CLSCTX_INPROC_SERVER, IID_IThumbnailCache,
                               registered.ReleaseAndGetVoidAddress()),
              S_OK);
}

TEST_F(ServerTest, ASharedBitmapKeepsTheLibraryLoadedAfterTheCacheIsGone) {
    const std::string clip = MakeClip();
    ComPtr<ISharedBitmap> shared = SharedThumbnail(clip, 96);
    ASSERT_TRUE(shared);
    cache_ = nullptr;
    CoFreeUnusedLibraries();
    // The object's code is still there to answer.
    SIZE size{};
    EXPECT_EQ(shared->GetSize(&size), S_OK);
    EXPECT_EQ(size.cx, 96);
}

}  // namespace
}  // namespace peekora_test
