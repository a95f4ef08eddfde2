// The cache's shared bitmap: lending, handing over and replacing its bitmap, and deleting what it
// still owns on the last Release.
#include "CacheFixture.h"

namespace peekora_test {
namespace {

using SharedBitmapTest = CacheTest;

HBITMAP SmallBitmap() {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

TEST_F(SharedBitmapTest, LendsHandsOverAndReplacesItsBitmap) {
    const std::string clip = MakeClip();
    ComPtr<ISharedBitmap> shared = SharedThumbnail(clip, 96);
    ASSERT_TRUE(shared);
    const int withOne = peekora::LiveBitmapCount();
    EXPECT_EQ(withOne, bitmapsBefore_ + 1);

    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    EXPECT_EQ(shared->GetFormat(&alpha), S_OK);
    EXPECT_EQ(alpha, WTSAT_ARGB);
    HBITMAP lent = nullptr;
    ASSERT_EQ(shared->GetSharedBitmap(&lent), S_OK);
    HBITMAP again = nullptr;
    ASSERT_EQ(shared->GetSharedBitmap(&again), S_OK);
    EXPECT_EQ(lent, again);  // lent, not copied
    EXPECT_EQ(peekora::LiveBitmapCount(), withOne);

    HBITMAP detached = nullptr;
    ASSERT_EQ(shared->Detach(&detached), S_OK);
    EXPECT_EQ(detached, lent);
    EXPECT_EQ(shared->GetSharedBitmap(&again), E_FAIL);
    EXPECT_EQ(again, nullptr);
    SIZE size{};
    EXPECT_EQ(shared->GetSize(&size), E_FAIL);
    EXPECT_EQ(shared->Detach(&again), E_FAIL);

    // The detached bitmap is the caller's; a bitmap given to InitializeBitmap is the object's.
    ASSERT_EQ(shared->InitializeBitmap(SmallBitmap(), WTSAT_RGB), S_OK);
    EXPECT_EQ(shared->InitializeBitmap(nullptr, WTSAT_RGB), E_INVALIDARG);
    ASSERT_EQ(shared->InitializeBitmap(SmallBitmap(), WTSAT_RGB), S_OK);  // the one before is deleted
    EXPECT_EQ(peekora::LiveBitmapCount(), withOne + 1);
    EXPECT_EQ(shared->GetSize(&size), S_OK);
    EXPECT_EQ(size.cx, 3);
    EXPECT_EQ(size.cy, 2);
    EXPECT_EQ(shared->GetFormat(&alpha), S_OK);
    EXPECT_EQ(alpha, WTSAT_RGB);

    shared = nullptr;  // the last Release deletes the bitmap it holds, not the detached one
    EXPECT_EQ(peekora::LiveBitmapCount(), withOne);
    EXPECT_TRUE(DeleteObject(detached));
}

}  // namespace
}  // namespace peekora_test
