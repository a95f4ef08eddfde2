// The thumbnail bitmap in every orientation: corner colours of a 2x2 picture, the exchanged
// size of the turning codes, source rows with padding, and no bitmap left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MediaTestSupport.h"
#include "engine/FrameImage.h"
#include "engine/ThumbnailDib.h"

namespace peekora_test {
namespace {

constexpr uint32_t R = Bgra(255, 0, 0), G = Bgra(0, 255, 0), B = Bgra(0, 0, 255), W = Bgra(255, 255, 255);

// The pixel at (x, y) of the picture as displayed (the bitmap stores the bottom row first).
uint32_t Displayed(const FrameImage& image, int x, int y) {
    uint32_t pixel = 0;
    const int row = image.bitmapHeight - 1 - y;
    std::memcpy(&pixel, image.bitmapBits + (static_cast<size_t>(row) * image.bitmapWidth + x) * 4, 4);
    return pixel;
}

class ThumbnailDibTest : public MediaTest {};

TEST_F(ThumbnailDibTest, EveryOrientationPlacesTheCornersAsDisplayed) {
    // Top row red, green; bottom row blue, white.
    const uint32_t source[] = {R, G, B, W};
    struct Case {
        uint16_t orientation;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {0, R, G, B, W}, {1, R, G, B, W}, {2, G, R, W, B}, {3, W, B, G, R}, {4, B, W, R, G},     {5, R, B, G, W},
        {6, B, R, W, G}, {7, W, G, B, R}, {8, G, W, R, B}, {9, R, G, B, W}, {65535, R, G, B, W},
    };
    const int before = peekora::LiveBitmapCount();
    for (const Case& c : cases) {
        FrameImage image(reinterpret_cast<const uint8_t*>(source), 2, 2, 8, EngineSettings{});
        RenderOriented(c.orientation, image);
        ASSERT_NE(image.bitmap, nullptr) << c.orientation;
        EXPECT_EQ(Displayed(image, 0, 0), c.topLeft) << "orientation " << c.orientation;
        EXPECT_EQ(Displayed(image, 1, 0), c.topRight) << "orientation " << c.orientation;
        EXPECT_EQ(Displayed(image, 0, 1), c.bottomLeft) << "orientation " << c.orientation;
        EXPECT_EQ(Displayed(image, 1, 1), c.bottomRight) << "orientation " << c.orientation;
    }
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
}

TEST_F(ThumbnailDibTest, TurningCodesExchangeTheSidesAndHonourTheSourceStride) {
    // 3 x 2 picture with a padded row of 5 pixels:  a b c / d e f
    const uint32_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, pad = 0xDEADBEEF;
    const uint32_t source[] = {a, b, c, pad, pad, d, e, f, pad, pad};
    FrameImage image(reinterpret_cast<const uint8_t*>(source), 3, 2, 20, EngineSettings{});
    RenderOriented(6, image);  // turned clockwise: d a / e b / f c
    ASSERT_NE(image.bitmap, nullptr);
    BITMAP info{};
    ASSERT_GT(GetObjectW(image.bitmap, sizeof(info), &info), 0);
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 3);
    EXPECT_EQ(image.width, 3);  // the record keeps the picture's own size
    const uint32_t expected[3][2] = {{d, a}, {e, b}, {f, c}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(Displayed(image, x, y), expected[y][x]) << x << "," << y;

    FrameImage mirrored(reinterpret_cast<const uint8_t*>(source), 3, 2, 20, EngineSettings{});
    RenderOriented(2, mirrored);  // c b a / f e d
    const uint32_t expectedMirror[2][3] = {{c, b, a}, {f, e, d}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Displayed(mirrored, x, y), expectedMirror[y][x]) << x << "," << y;
}

TEST_F(ThumbnailDibTest, BitmapIsABottomUp32BitDibOwnedUntilReleased) {
    const uint32_t source[] = {R, G, B, W};
    const int before = peekora::LiveBitmapCount();
    HBITMAP handedOut = nullptr;
    {
        FrameImage image(reinterpret_cast<const uint8_t*>(source), 2, 2, 8, EngineSettings{});
        ASSERT_TRUE(CreateThumbnailDib(image, 1));
        BITMAP info{};
        ASSERT_GT(GetObjectW(image.bitmap, sizeof(info), &info), 0);
        EXPECT_EQ(info.bmBitsPixel, 32);
        EXPECT_EQ(info.bmHeight, 2);
        handedOut = image.ReleaseBitmap();
        EXPECT_EQ(image.bitmap, nullptr);
    }
    EXPECT_EQ(peekora::LiveBitmapCount(), before + 1);
    DeleteObject(handedOut);
    EXPECT_EQ(peekora::LiveBitmapCount(), before);

    FrameImage empty(nullptr, 0, 5, 0, EngineSettings{});
    EXPECT_FALSE(CreateThumbnailDib(empty, 1));
}

}  // namespace
}  // namespace peekora_test
