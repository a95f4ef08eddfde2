// Sizing rules as tables: the FFmpeg route's fit to the edge with pixel shapes, and the cover
// picture route's fit with enlargement.
#include <gtest/gtest.h>

#include <climits>

#include "ThumbnailSize.h"
#include "engine/PictureToThumbnail.h"
#include "platform/ffmpeg_owners.h"

namespace peekora_test {
namespace {

// One row of the sizing table: the source size, its pixel shape as a numerator and denominator,
// the edge, and the size the thumbnail must come out at; the name is printed with any failure.
struct SizeCase {
    const char* name;
    int32_t width, height, sarNum, sarDen;
    uint32_t edge;
    int32_t expectedWidth, expectedHeight;
};

// Worked rows: 1920x1080 at edge 256 gives 256 wide and 1080*256/1920 = 144 high. PAL 720x576 at
// 16:15 is first widened to 720*16/15 = 768, so at edge 256 the height is 576*256/768 = 192, and
// at edge 4000 the widened 768x576 is kept rather than the stored 720. Narrow 8:9 pixels stretch
// the height instead, so 480*9/8 = 540.
TEST(ComputeThumbnailSize, FitsTheEdgeKeepingTheDisplayAspect) {
    const SizeCase cases[] = {
        {"1080p square pixels", 1920, 1080, 1, 1, 256, 256, 144},
        {"never enlarged", 1920, 1080, 1, 1, 4000, 1920, 1080},
        {"unknown shape 0:1 is square", 1920, 1080, 0, 1, 256, 256, 144},
        {"PAL 16:15 stretches the width", 720, 576, 16, 15, 256, 256, 192},
        {"PAL 16:15 at a large edge keeps the stretched size", 720, 576, 16, 15, 4000, 768, 576},
        {"narrow pixels stretch the height", 720, 480, 8, 9, 4000, 720, 540},
        {"portrait", 1080, 1920, 1, 1, 256, 144, 256},
        {"square picture", 500, 500, 1, 1, 256, 256, 256},
        {"a zero side becomes 1", 1, 1000, 1, 1, 256, 1, 256},
        {"a zero height becomes 1", 1000, 1, 1, 1, 256, 256, 1},
        {"the edge equal to the width fits", 256, 100, 1, 1, 256, 256, 100},
        {"edge 0 gives the smallest picture", 640, 480, 1, 1, 0, 1, 1},
        // Hostile values: every product stays in range and the result stays within the edge.
        {"extreme pixel shape", 65535, 1, INT_MAX, 1, 256, 256, 1},
        {"extreme narrow pixel shape", 1, 65535, 1, INT_MAX, 256, 1, 256},
        {"largest sides", INT_MAX, INT_MAX, INT_MAX, INT_MAX - 1, 256, 256, 255},
        {"negative shape is square", 640, 480, -4, 3, 320, 320, 240},
        {"shape with zero denominator is square", 640, 480, 4, 0, 320, 320, 240},
        {"largest edge", 640, 480, 1, 1, UINT32_MAX, 640, 480},
    };
    // ASSERT_TRUE ends the test at the first refused row, so no expected size is compared against
    // a ThumbnailSize the call did not fill.
    for (const SizeCase& c : cases) {
        ThumbnailSize size;
        ASSERT_TRUE(ComputeThumbnailSize(c.width, c.height, c.sarNum, c.sarDen, c.edge, &size)) << c.name;
        EXPECT_EQ(size.width, c.expectedWidth) << c.name;
        EXPECT_EQ(size.height, c.expectedHeight) << c.name;
    }
}

// A zero or negative side, including INT_MIN, has no area, and every such pair is refused whatever
// the edge.
TEST(ComputeThumbnailSize, RefusesAPictureWithoutArea) {
    const int32_t sizes[][2] = {{0, 100}, {100, 0}, {0, 0}, {-5, 100}, {100, INT_MIN}};
    for (const auto& s : sizes) {
        ThumbnailSize size;
        EXPECT_FALSE(ComputeThumbnailSize(s[0], s[1], 1, 1, 256, &size)) << s[0] << "x" << s[1];
    }
}

// Both structures start zeroed, so the stream's own ratio is 0:0 at first and the 16:15 from the
// codec parameters gives 256x192, as in the table.
TEST(ComputeThumbnailSize, ReadsTheStreamsShapeBeforeTheCodecs) {
    AVStream stream{};
    AVCodecParameters parameters{};
    stream.codecpar = &parameters;
    parameters.width = 720;
    parameters.height = 576;
    parameters.sample_aspect_ratio = {16, 15};
    ThumbnailSize size;
    ASSERT_TRUE(ComputeThumbnailSize(&stream, 256, &size));
    EXPECT_EQ(size.width, 256);
    EXPECT_EQ(size.height, 192);

    stream.sample_aspect_ratio = {1, 1};  // the stream's own ratio wins when it is set
    ASSERT_TRUE(ComputeThumbnailSize(&stream, 256, &size));
    // 256 * 576 / 720 is 204.8, so the height is rounded down, not to nearest.
    EXPECT_EQ(size.height, 204);  // 256 * 576 / 720

    // The size itself is read from the codec parameters, so a zero width there is refused even
    // though the stream is otherwise unchanged.
    parameters.width = 0;
    EXPECT_FALSE(ComputeThumbnailSize(&stream, 256, &size));
}

// The cover picture route takes unsigned sides and edge and, unlike ComputeThumbnailSize,
// enlarges: the longer side always becomes the edge.
struct PictureCase {
    uint32_t width, height, edge, expectedWidth, expectedHeight;
};

// For 10000x1 the height scales to 256/10000, which rounds down to 0 and is raised to 1. The
// UINT32_MAX row needs 64-bit products, since (UINT32_MAX - 1) * UINT32_MAX overflows 32 bits.
// Edge 0 still gives 1x1 rather than failing.
TEST(ComputePictureThumbnailSize, LongerSideBecomesTheEdge) {
    const PictureCase cases[] = {
        {300, 300, 256, 256, 256},                                             // shrunk
        {100, 50, 256, 256, 128},                                              // enlarged
        {50, 100, 256, 128, 256},                                              // portrait
        {10000, 1, 256, 256, 1},                                               // a zero side becomes 1
        {UINT32_MAX, UINT32_MAX - 1, UINT32_MAX, UINT32_MAX, UINT32_MAX - 1},  // 64-bit products
        {640, 480, 0, 1, 1},
    };
    for (const PictureCase& c : cases) {
        PictureThumbnailSize size;
        ASSERT_TRUE(ComputePictureThumbnailSize(c.width, c.height, c.edge, &size));
        EXPECT_EQ(size.width, c.expectedWidth) << c.width << "x" << c.height << " @" << c.edge;
        EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height << " @" << c.edge;
    }
    // Only a zero side is refused here; every table row above must succeed.
    PictureThumbnailSize size;
    EXPECT_FALSE(ComputePictureThumbnailSize(0, 10, 256, &size));
    EXPECT_FALSE(ComputePictureThumbnailSize(10, 0, 256, &size));
}

}  // namespace
}  // namespace peekora_test
