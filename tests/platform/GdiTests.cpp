// DIB sections and memory device contexts: formats, descriptions, handle checks, no leaks.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/gdi.h"

namespace peekora_test {
namespace {

// One plane and the given size, depth and compression; every other field, including the colour
// entry, stays zero.
BITMAPINFO Info(LONG width, LONG height, WORD bits = 32, DWORD compression = BI_RGB) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = compression;
    return info;
}

TEST(Gdi, DibSectionIsZeroedAndDescribed) {
    const int before = peekora::LiveBitmapCount();
    // A negative height asks for a top-down bitmap, a positive one bottom-up; both are 5 by 3 and
    // are described alike, with bmHeight 3.
    for (LONG height : {-3, 3}) {
        const BITMAPINFO info = Info(5, height);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_NE(bits, nullptr);
        EXPECT_EQ(peekora::LiveBitmapCount(), before + 1);
        const auto* bytes = static_cast<const BYTE*>(bits);
        // 5 * 3 pixels at 4 bytes is 60 bytes, all starting as zero.
        for (int i = 0; i < 5 * 3 * 4; ++i) ASSERT_EQ(bytes[i], 0) << i;
        std::memset(bits, 0xAB, 5 * 3 * 4);  // the whole buffer is ours to write

        BITMAP bm{};
        EXPECT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 5);
        EXPECT_EQ(bm.bmHeight, 3);
        // A row is 5 * 4 = 20 bytes, already a multiple of 4, so no padding is added.
        EXPECT_EQ(bm.bmWidthBytes, 20);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        EXPECT_EQ(bm.bmPlanes, 1);
        EXPECT_EQ(bm.bmBits, bits);
        // Size 0 with no buffer reports the size needed; one byte too small is refused with 0.
        EXPECT_EQ(GetObjectW(bitmap, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
        EXPECT_EQ(GetObjectW(bitmap, sizeof bm - 1, &bm), 0);

        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_EQ(peekora::LiveBitmapCount(), before);
        // A deleted handle is refused, not followed.
        EXPECT_FALSE(DeleteObject(bitmap));
        EXPECT_EQ(GetObjectW(bitmap, sizeof bm, &bm), 0);
    }
}

TEST(Gdi, UnsupportedFormatsAndSizesAreRefused) {
    const int before = peekora::LiveBitmapCount();
    struct Case {
        const char* name;
        BITMAPINFO info;
    };
    // Beside the wrong formats and sizes, 32767 by 32767 at 4 bytes a pixel is 4294705156 bytes
    // and is refused though each side is below 32768.
    const Case cases[] = {
        {"24 bits", Info(4, 4, 24)},
        {"bit fields", Info(4, 4, 32, 3)},
        {"no width", Info(0, 4)},
        {"no height", Info(4, 0)},
        {"negative width", Info(-4, 4)},
        {"too wide", Info(32768, 1)},
        {"too tall top-down", Info(1, -32768)},
        {"4 GiB of pixels", Info(32767, 32767)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null start lets the check see that a refused call resets bits to null.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &c.info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    const BITMAPINFO ok = Info(2, 2);
    int notASection = 0;
    // A non-null section argument is refused even with a valid header; no bitmap stays alive after
    // any of these failures.
    EXPECT_EQ(CreateDIBSection(nullptr, &ok, DIB_RGB_COLORS, nullptr, &notASection, 0), nullptr);
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
    // An address never returned as a handle is refused by GetObjectW, and a null handle by
    // DeleteObject.
    EXPECT_EQ(GetObjectW(&notASection, sizeof(BITMAP), &notASection), 0);
    EXPECT_FALSE(DeleteObject(nullptr));
}

TEST(Gdi, MemoryDcSelectsOneBitmapAtATime) {
    const int before = peekora::LiveBitmapCount();
    const BITMAPINFO info = Info(2, 2);
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(dc);
    ASSERT_NE(dc, nullptr);
    ASSERT_NE(other, nullptr);

    // Selecting returns what the context held before, kept in stock to be restored.
    HGDIOBJ stock = SelectObject(dc, bitmap);
    ASSERT_NE(stock, nullptr);
    // A bitmap can be in one context at a time.
    EXPECT_EQ(SelectObject(other, bitmap), nullptr);  // already in a device context
    EXPECT_FALSE(DeleteObject(bitmap));               // still selected
    // Restoring stock hands back our bitmap and releases it, so it can then be deleted.
    EXPECT_EQ(SelectObject(dc, stock), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);  // deleted

    EXPECT_TRUE(GdiFlush());
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(other));
    // Deleting a device context releases the bitmap selected into it.
    HBITMAP second = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(SelectObject(dc, second), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
}

TEST(Gdi, ThreadsCreateAndDeleteWithoutLeaks) {
    const int before = peekora::LiveBitmapCount();
    std::vector<std::thread> threads;
    // Four threads each create and delete 200 sections at once; an ASSERT failure only ends that
    // thread's lambda.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            const BITMAPINFO info = Info(16, -16);
            for (int i = 0; i < 200; ++i) {
                HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
                ASSERT_NE(bitmap, nullptr);
                ASSERT_TRUE(DeleteObject(bitmap));
            }
        });
    }
    // All threads finish before the count is compared.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
}

}  // namespace
}  // namespace peekora_test
