// Blend modes and filters of PlaceObject3: each mode's colours where an object covers another,
// alpha and erase inside a layer, and blur, drop shadow, glow, gradient glow, bevel, colour matrix
// and convolution filters, bounded however large a movie makes them.
#include <gtest/gtest.h>

#include "CharacterWriter.h"
#include "MovieDrawing.h"
#include "SwfLimits.h"
#include "SwfMovie.h"

namespace peekora_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlack = 0xFF000000, kBlue = 0xFF0000FF;
constexpr SwfColor kBelow{200, 100, 50}, kAbove{100, 150, 250};

// The colour below (all the stage) with the colour above over the left half in `mode`.
TEST(SwfEffect, BlendModesMixWithWhatIsBelow) {
    const struct Case {
        const char* name;
        uint8_t mode;
        uint32_t left;
    } cases[] = {
        {"normal", 0, 0xFF6496FA},
        {"layer", 2, 0xFF6496FA},
        {"multiply", 3, 0xFF4E3B31},
        {"screen", 4, 0xFFDEBFFB},
        {"lighten", 5, 0xFFC896FA},
        {"darken", 6, 0xFF646432},
        {"difference", 7, 0xFF6432C8},
        {"add", 8, 0xFFFFFAFF},
        {"subtract", 9, 0xFF640000},
        {"invert", 10, 0xFF379BCD},
        {"overlay", 13, 0xFFBC7662},
        {"hard light", 14, 0xFF9D7FF7},
        {"alpha outside a layer", 11, 0xFFC86432},
        {"erase outside a layer", 12, 0xFFC86432},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfBuilder built(2000, 2000, 1);
        built.SolidRectangle(1, 0, 0, 2000, 2000, kBelow);
        built.SolidRectangle(2, 0, 0, 1000, 2000, kAbove);
        built.Place(1, 1);
        PlaceBlended(built, 2, 2, c.mode);
        built.ShowFrame();
        ExpectProbes(DrawBuilt(built), {{25, 50, c.left}, {75, 50, 0xFFC86432}}, 3);
    }
}

// A sprite drawn as a layer: the colour below over all of it, the colour above at half alpha over
// its left half in alpha mode (the layer keeps that alpha where it lies, and none elsewhere) or
// erase mode (the layer loses that alpha where it lies), over a white stage.
TEST(SwfEffect, AlphaAndEraseActOnTheirLayer) {
    const struct Case {
        const char* name;
        uint8_t mode;
        uint32_t left, right;
    } cases[] = {{"alpha", 11, 0xFFE4B299, kWhite}, {"erase", 12, 0xFFE4B299, 0xFFC86432}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfBuilder built(2000, 2000, 1);
        built.SolidRectangle(1, 0, 0, 2000, 2000, kBelow);
        built.SolidRectangle(2, 0, 0, 1000, 2000, {100, 150, 250, 128});
        SwfBuilder layer(0, 0, 0);
        layer.Place(1, 1);
        PlaceBlended(layer, 2, 2, c.mode);
        layer.ShowFrame();
        built.Tag(39, SpriteData(3, layer));
        PlaceBlended(built, 3, 1, 2);
        built.ShowFrame();
        ExpectProbes(DrawBuilt(built), {{25, 50, c.left}, {75, 50, c.right}}, 3);
    }
}

// A square from 30 to 50 px with one filter, on a white stage.
TEST(SwfEffect, FiltersDrawAroundTheirObject) {
    std::vector<uint8_t> swapRedBlue = {1, 6};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 5; ++column) {
            const bool one = (row == 0 && column == 2) || (row == 1 && column == 1) || (row == 2 && column == 0) ||
                             (row == 3 && column == 3);
            swapRedBlue.insert(swapRedBlue.end(),
                               {0, 0, static_cast<uint8_t>(one ? 0x80 : 0), static_cast<uint8_t>(one ? 0x3F : 0)});
        }
    }
    const struct Case {
        const char* name;
        SwfColor color;
        std::vector<uint8_t> filters;
        std::vector<Probe> probes;
    } cases[] = {
        {"blur", {0, 0, 0}, BlurFilter(10), {{40, 40, kBlack, "inside"}, {22, 40, kWhite, "far outside"}}},
        {"drop shadow",
         {255, 0, 0},
         ShadowFilter({0, 0, 0}, 0, 10),
         {{35, 35, kRed},
          {45, 45, kRed, "the object over its shadow"},
          {54, 54, kBlack, "the shadow"},
          {25, 25, kWhite},
          {35, 54, kWhite}}},
        {"knocked-out shadow",
         {255, 0, 0},
         ShadowFilter({0, 0, 0}, 0, 10, false, 0x61),
         {{35, 35, kWhite}, {45, 45, kWhite, "the object taken out"}, {54, 54, kBlack, "the shadow"}}},
        {"inner shadow",
         {255, 0, 0},
         ShadowFilter({0, 0, 0}, 0, 10, false, 0xA1),
         {{32, 32, kBlack, "the shadow inside"}, {45, 45, kRed}, {54, 54, kWhite, "nothing outside"}}},
        {"glow", {255, 0, 0}, ShadowFilter({0, 0, 255}, 8, 0, true), {{40, 40, kRed}, {25, 25, kWhite}}},
        {"gradient glow",
         {255, 0, 0},
         GradientGlowFilter({{0, {0, 0, 255, 0}}, {255, {0, 0, 255, 255}}}, 8),
         {{40, 40, kRed}, {25, 25, kWhite}}},
        {"colour matrix", {255, 0, 0}, swapRedBlue, {{40, 40, kBlue}, {25, 25, kWhite}}},
        {"convolution",
         {255, 0, 0},
         ShiftLeftFilter(),
         {{29, 40, kRed, "moved a pixel left"}, {49, 40, kWhite, "left behind"}, {40, 40, kRed}}},
        {"bevel",
         {128, 128, 128},
         BevelFilter(4),
         {{31, 40, kWhite, "highlight"}, {48, 40, kBlack, "shadow"}, {40, 40, 0xFF808080}, {25, 25, kWhite}}},
        {"gradient bevel",
         {128, 128, 128},
         GradientBevelFilter({{0, {0, 0, 255, 255}}, {128, {0, 0, 0, 0}}, {255, {255, 0, 0, 255}}}, 4),
         {{31, 40, kRed, "highlight"}, {48, 40, kBlue, "shadow"}, {40, 40, 0xFF808080}, {25, 25, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfBuilder built(2000, 2000, 1);
        built.SolidRectangle(1, 600, 600, 1000, 1000, c.color);
        PlaceBlended(built, 1, 1, 0, c.filters);
        built.ShowFrame();
        const DrawnFrame frame = DrawBuilt(built);
        ExpectProbes(frame, c.probes, 4);
        if (std::string(c.name) == "blur") {
            // Two pixels out from the edge the blur shows grey, and inside near the edge too.
            for (const auto& [x, y] : {std::pair{52, 40}, {28, 40}, {40, 52}, {49, 40}}) {
                const int level = frame.At(x, y) & 0xFF;
                EXPECT_GT(level, 40) << x << "," << y;
                EXPECT_LT(level, 230) << x << "," << y;
            }
        }
        if (std::string(c.name).find("glow") != std::string::npos) {
            const uint32_t edge = frame.At(52, 40);
            EXPECT_EQ(edge & 0xFF, 0xFFu) << std::hex << edge;
            EXPECT_LT((edge >> 16) & 0xFF, 0xF0u) << std::hex << edge;
        }
    }
}

// Blurs as wide and as often as the format allows, on many objects over the whole stage: the
// frame is drawn, the blur bounded, and objects beyond the group limit drawn plainly.
TEST(SwfEffect, FiltersAndGroupsAreBounded) {
    SwfBuilder built(2000, 2000, 1);
    built.SolidRectangle(1, 0, 0, 2000, 2000, {255, 0, 0});
    const uint16_t objects = static_cast<uint16_t>(swf::kMaxFrameGroups + 20);
    for (uint16_t depth = 1; depth <= objects; ++depth) PlaceBlended(built, 1, depth, 0, BlurFilter(255, 31));
    built.ShowFrame();
    auto movie = swf::Movie::Load(built.Fws());
    ASSERT_TRUE(movie);
    const DrawnFrame frame = DrawFrame(*movie, 0, 100, 100);
    ExpectProbes(frame, {{50, 50, kRed}}, 4);
}

}  // namespace
}  // namespace peekora_test
