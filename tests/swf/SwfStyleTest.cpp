// Fill and line styles as a player draws them: LINESTYLE2 caps, joins, fills and non-scaling
// widths; gradients sampled through their 256-entry ramp (stops in stored order, linear-RGB
// mixing) and spread over the whole stage; the non-zero fill rule; a stage that starts at a
// negative position.
#include <gtest/gtest.h>

#include <cmath>

#include "MovieDrawing.h"
#include "StyleWriter.h"
#include "SwfMovie.h"

namespace peekora_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;
constexpr SwfColor kBlueColor{0, 0, 255}, kRedColor{255, 0, 0}, kGreenColor{0, 255, 0};

// A white stage of width x height twips showing DefineShape4 data as character 1 at depth 1,
// placed with (tx, ty) and the scale `scale`.
std::unique_ptr<swf::Movie> ShapeMovie(const std::vector<uint8_t>& shape, int32_t width = 2000, int32_t height = 2000,
                                       double scale = 1, int32_t tx = 0, int32_t ty = 0) {
    SwfBuilder built(width, height, 1);
    built.Tag(83, shape);
    PlaceMatrix(built, 1, 1, tx, ty, scale, scale);
    built.ShowFrame();
    return swf::Movie::Load(built.Fws());
}

uint32_t Mix(SwfColor a, SwfColor b, double t) {
    auto channel = [t](uint8_t x, uint8_t y) { return static_cast<uint32_t>(std::lround(x + (y - x) * t)); };
    return 0xFF000000u | channel(a.r, b.r) << 16 | channel(a.g, b.g) << 8 | channel(a.b, b.b);
}

// A 20 px wide blue line from x = 20 to 80 px across the middle of a 100 px stage.
TEST(SwfStyle, LineCapsAreTheStyles) {
    const struct Case {
        const char* name;
        uint8_t cap;
        uint32_t beforeStart, offCorner;
    } cases[] = {
        {"round", 0, kBlue, kWhite},
        {"none", 1, kWhite, kWhite},
        {"square", 2, kBlue, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line2 line{.width = 400, .color = kBlueColor, .startCap = c.cap, .endCap = c.cap};
        auto movie = ShapeMovie(Shape4(1, {}, line.Bytes(), {{400, 1000, {{1200, 0}}}}));
        ASSERT_TRUE(movie);
        ExpectProbes(DrawFrame(*movie, 0, 100, 100), {{50, 50, kBlue}, {15, 50, c.beforeStart}, {11, 41, c.offCorner}});
    }
}

// A square outline from 20 to 80 px stroked 20 px wide: what lies beyond its corners.
TEST(SwfStyle, LineJoinsMiterLimitsAndClosing) {
    const struct Case {
        const char* name;
        uint8_t join;
        bool noClose;
        uint32_t corner, start;
    } cases[] = {
        {"round", 0, false, kWhite, kWhite},
        {"bevel", 1, false, kWhite, kWhite},
        {"miter", 2, false, kBlue, kBlue},
        {"miter, left open", 2, true, kBlue, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line2 line{.width = 400, .color = kBlueColor, .join = c.join, .noClose = c.noClose};
        auto movie = ShapeMovie(Shape4(1, {}, line.Bytes(), {Box(400, 400, 1600, 1600)}));
        ASSERT_TRUE(movie);
        ExpectProbes(DrawFrame(*movie, 0, 100, 100), {{50, 20, kBlue}, {88, 88, c.corner}, {11, 11, c.start}});
    }
}

// A line with a fill instead of a colour: a solid one, and a gradient from red on the left to
// green on the right, which the line shows along its length.
TEST(SwfStyle, FilledLinesAreStrokedWithTheirFill) {
    Line2 solid{.width = 400, .fill = SolidFill(kBlueColor)};
    Line2 gradient{.width = 400,
                   .join = 2,
                   .fill = GradientFill(0x10, GradientBox(0, 0, 2000, 2000), {{0, kRedColor}, {255, kGreenColor}})};
    const struct Case {
        const char* name;
        Line2 line;
        uint32_t left, right;
    } cases[] = {
        {"solid fill", solid, kBlue, kBlue},
        {"gradient fill", gradient, Mix(kRedColor, kGreenColor, 0.155), Mix(kRedColor, kGreenColor, 0.855)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = ShapeMovie(Shape4(1, {}, c.line.Bytes(), {{200, 1000, {{1600, 0}}}}));
        ASSERT_TRUE(movie);
        ExpectProbes(DrawFrame(*movie, 0, 100, 100), {{15, 50, c.left}, {85, 50, c.right}, {50, 80, kWhite}});
    }
}

// A square outline of 100 twips stroked 40 twips wide, placed ten times larger (25..75 px): a
// non-scaling line stays two pixels wide.
TEST(SwfStyle, NonScalingLinesKeepTheirWidth) {
    for (const bool scaling : {true, false}) {
        SCOPED_TRACE(scaling ? "scaling" : "non-scaling");
        Line2 line{.width = 40, .color = kBlueColor, .noHScale = !scaling, .noVScale = !scaling};
        auto movie = ShapeMovie(Shape4(1, {}, line.Bytes(), {Box(0, 0, 100, 100)}), 2000, 2000, 10, 500, 500);
        ASSERT_TRUE(movie);
        ExpectProbes(DrawFrame(*movie, 0, 100, 100),
                     {{25, 50, kBlue}, {29, 50, scaling ? kBlue : kWhite}, {50, 50, kWhite}});
    }
}

// Two overlapping squares drawn the same way round with one fill: the overlap is inside under the
// non-zero rule and outside under the even-odd rule.
TEST(SwfStyle, FillRuleFollowsTheShapeFlag) {
    for (const bool nonZero : {false, true}) {
        SCOPED_TRACE(nonZero ? "non-zero" : "even-odd");
        auto movie = ShapeMovie(
            Shape4(1, SolidFill(kRedColor), {}, {Box(0, 0, 1200, 1200), Box(800, 800, 2000, 2000)}, nonZero ? 4 : 0));
        ASSERT_TRUE(movie);
        ExpectProbes(DrawFrame(*movie, 0, 100, 100),
                     {{20, 20, kRed}, {50, 50, nonZero ? kRed : kWhite}, {80, 80, kRed}});
    }
}

// A 256 px wide stage filled with one linear gradient whose square spans `box` twips: pixel i
// of the ramp is entry i.
TEST(SwfStyle, GradientStopsAreSampledInStoredOrder) {
    const struct Case {
        const char* name;
        std::vector<GradientStep> stops;
        int32_t box;
        uint8_t interpolation;
        std::vector<Probe> probes;
    } cases[] = {
        {"ratios out of order",
         {{0, kRedColor}, {200, kGreenColor}, {100, kBlueColor}},
         5120,
         0,
         {{50, 5, Mix(kRedColor, kGreenColor, 50.5 / 200)},
          {150, 5, Mix(kRedColor, kGreenColor, 150.5 / 200)},
          {230, 5, kBlue}}},
        {"a repeated ratio is a hard step",
         {{0, kRedColor}, {128, kRedColor}, {128, kBlueColor}, {255, kBlueColor}},
         5120,
         0,
         {{124, 5, kRed}, {132, 5, kBlue}}},
        {"the first stop of the last ratio pads the end",
         {{0, kRedColor}, {255, kGreenColor}, {255, kBlueColor}},
         4000,
         0,
         {{10, 5, Mix(kRedColor, kGreenColor, 12.8 / 255)}, {240, 5, kGreen}}},
        {"before the first stop",
         {{100, kRedColor}, {200, kBlueColor}},
         5120,
         0,
         {{50, 5, kRed}, {150, 5, Mix(kRedColor, kBlueColor, 0.505)}, {230, 5, kBlue}}},
        {"mixed in linear RGB",
         {{0, {0, 0, 0}}, {255, {255, 255, 255}}},
         5120,
         1,
         {{0, 5, 0xFF000000}, {128, 5, 0xFFBCBCBC}, {64, 5, 0xFF898989}, {255, 5, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> fill =
            GradientFill(0x10, GradientBox(0, 0, c.box, 200), c.stops, 0, c.interpolation);
        auto movie = ShapeMovie(Shape4(1, fill, {}, {Box(0, 0, 5120, 200)}), 5120, 200);
        ASSERT_TRUE(movie);
        ExpectProbes(DrawFrame(*movie, 0, 256, 10), c.probes, 8);
    }
}

// A red-to-blue gradient 10 px across (radial: 10 px in radius about the top-left corner) spread
// over a 100 px stage: far from its square it still repeats or reflects as it does near it.
TEST(SwfStyle, GradientsSpreadOverTheWholeStage) {
    auto expected = [](bool radial, uint8_t spread, int x, int y) {
        const double px = x + 0.5, py = y + 0.5;
        double t = radial ? std::hypot(px, py) / 10 : px / 10;
        if (spread == 2) t -= std::floor(t);
        if (spread == 1) t = std::fabs(t - 2 * std::floor(t / 2 + 0.5));
        return Mix(kRedColor, kBlueColor, std::min(t, 1.0));
    };
    for (const bool radial : {false, true}) {
        for (const uint8_t spread : {0, 1, 2}) {
            SCOPED_TRACE(std::string(radial ? "radial" : "linear") + " spread " + std::to_string(spread));
            const std::vector<uint8_t> box = radial ? GradientBox(-200, -200, 200, 200) : GradientBox(0, 0, 200, 2000);
            const std::vector<uint8_t> fill =
                GradientFill(radial ? 0x12 : 0x10, box, {{0, kRedColor}, {255, kBlueColor}}, spread);
            auto movie = ShapeMovie(Shape4(1, fill, {}, {Box(0, 0, 2000, 2000)}));
            ASSERT_TRUE(movie);
            std::vector<Probe> probes;
            for (const auto& [x, y] : {std::pair{3, 50}, {33, 50}, {93, 97}, {96, 40}, {97, 3}}) {
                probes.push_back({x, y, expected(radial, spread, x, y)});
            }
            ExpectProbes(DrawFrame(*movie, 0, 100, 100), probes, 14);
        }
    }
}

// A stage from (-2000, -1000) to (2000, 1000) twips: a red rectangle over its left half.
TEST(SwfStyle, StageMayStartAtANegativePosition) {
    SwfBuilder built(4000, 2000, 1);
    built.StageOrigin(-2000, -1000);
    built.SolidRectangle(1, -2000, -1000, 0, 1000, kRedColor);
    built.Place(1, 1);
    built.ShowFrame();
    auto movie = swf::Movie::Load(built.Fws());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->Stage().xMin, -2000);
    EXPECT_EQ(movie->Stage().yMin, -1000);
    ExpectProbes(DrawFrame(*movie, 0, 40, 20), {{1, 1, kRed}, {18, 18, kRed}, {21, 1, kWhite}, {38, 18, kWhite}}, 0);
}

}  // namespace
}  // namespace peekora_test
