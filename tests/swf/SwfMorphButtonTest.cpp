// Morph shapes drawn at their placement's ratio (the start shape without one), and buttons drawn
// in their up state.
#include <gtest/gtest.h>

#include "CharacterWriter.h"
#include "MovieDrawing.h"
#include "SwfMovie.h"

namespace peekora_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlue = 0xFF0000FF, kRed = 0xFFFF0000;

TEST(SwfMorph, ShapeShowsItsRatio) {
    const struct Case {
        const char* name;
        int ratio;
        uint32_t topLeft, middle, bottomRight;
    } cases[] = {
        {"no ratio: the start shape", -1, kRed, kWhite, kWhite},
        {"ratio 0", 0, kRed, kWhite, kWhite},
        {"half way", 32768, kWhite, 0xFF80007F, kWhite},
        {"the end shape", 65535, kWhite, kBlue, kBlue},
    };
    for (const uint16_t code : {46, 84}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (code == 84 ? ", second kind" : ", first kind"));
            SwfBuilder built(2000, 2000, 1);
            built.Tag(code, MorphSquare(code));
            PlaceWithRatio(built, c.ratio);
            built.ShowFrame();
            auto movie = swf::Movie::Load(built.Fws());
            ASSERT_TRUE(movie);
            const DrawnFrame frame = DrawFrame(*movie, 0, 100, 100);
            ASSERT_FALSE(frame.pixels.empty());
            EXPECT_EQ(frame.At(10, 10), c.topLeft);
            EXPECT_TRUE(Near(frame.At(50, 50), c.middle, 2)) << std::hex << frame.At(50, 50);
            EXPECT_EQ(frame.At(90, 90), c.bottomRight);
        }
    }
}

// Red in the up state over the left half, blue only when the pointer is over or down.
TEST(SwfButton, UpStateIsDrawn) {
    for (const uint16_t code : {7, 34}) {
        SCOPED_TRACE(code);
        const bool second = code == 34;
        SwfBuilder built(2000, 2000, 1);
        built.SolidRectangle(1, 0, 0, 1000, 2000, {255, 0, 0});
        built.SolidRectangle(2, 0, 0, 2000, 2000, {0, 0, 255});
        std::vector<uint8_t> button = Id(3);
        if (second) button.insert(button.end(), {0, 0, 0});        // not a menu, no actions
        Append(button, ButtonRecord(second, 0x06, 2, 2, second));  // over and down
        Append(button, ButtonRecord(second, 0x01, 1, 1));          // up
        button.push_back(0);
        if (!second) button.push_back(0);  // no actions
        built.Tag(code, button);
        built.Place(3, 1);
        built.ShowFrame();
        auto movie = swf::Movie::Load(built.Fws());
        ASSERT_TRUE(movie);
        const DrawnFrame frame = DrawFrame(*movie, 0, 100, 100);
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_EQ(frame.At(20, 50), kRed);
        EXPECT_EQ(frame.At(80, 50), kWhite);
    }
}

}  // namespace
}  // namespace peekora_test
