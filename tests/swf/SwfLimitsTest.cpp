// The control's limits on crafted movies: style lists, shapes without edges, many edges at one
// point, curves drawn large, and video pictures that say they are huge. Each movie must be
// refused, or drawn within its budget, rather than make the control work without bound.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "MovieDrawing.h"
#include "ShapeWriter.h"
#include "SwfLimits.h"
#include "SwfMovie.h"
#include "SwfPainter.h"
#include "SwfShape.h"
#include "SwfVideo.h"

namespace peekora_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// PlaceObject2 of character `id` at `depth`, scaled by `scale`.
void PlaceScaled(SwfBuilder& movie, uint16_t id, uint16_t depth, double scale) {
    std::vector<uint8_t> data = {0x06, static_cast<uint8_t>(depth), static_cast<uint8_t>(depth >> 8),
                                 static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    const int32_t fixed = static_cast<int32_t>(scale * 65536);
    const std::vector<uint8_t> matrix = SwfBuilder::Matrix(0, 0, fixed, fixed);
    data.insert(data.end(), matrix.begin(), matrix.end());
    movie.Tag(26, data);
}

// A 100 x 100 px stage (white) showing shape data as character 1, placed `times` times at `scale`.
std::unique_ptr<swf::Movie> MovieOf(const std::vector<uint8_t>& shape, int times = 1, double scale = 1) {
    SwfBuilder built(2000, 2000, 1);
    built.Tag(22, shape);
    for (int i = 1; i <= times; ++i) PlaceScaled(built, 1, static_cast<uint16_t>(i), scale);
    built.ShowFrame();
    return swf::Movie::Load(built.Cws());
}

TEST(SwfLimits, StylesAreCountedOverEveryList) {
    const struct Case {
        const char* name;
        std::vector<StyleList> lists;
        bool parses;
    } cases[] = {
        {"one full list", {{65535, 0}}, true},
        {"sixty small lists", std::vector<StyleList>(60, {1000, 0}), true},
        {"two lists past the limit", {{40000, 0}, {30000, 0}}, false},
        {"line styles count too", {{60000, 0}, {0, 6000}}, false},
        {"one list of fills and lines past the limit", {{65535, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = ShapeWriter::Data(c.lists, ShapeWriter::Square(1000));
        const std::optional<swf::Shape> shape = swf::ParseShape(22, data);
        EXPECT_EQ(shape.has_value(), c.parses);
        if (shape) {
            EXPECT_LE(shape->StyleCount(), swf::kMaxShapeStyles);
        }
    }
}

// A shape of one full style list whose first fill covers the stage, placed again and again: the
// styles gone through for a frame count every placement.
TEST(SwfLimits, StylesOfOneFrameAreBounded) {
    const std::vector<uint8_t> shape = ShapeWriter::Data({{65535, 0}}, ShapeWriter::Square(2000));
    const size_t fitting = swf::kMaxFrameStyles / 65535;
    for (const size_t times : {fitting, fitting + 2}) {
        SCOPED_TRACE(times);
        auto movie = MovieOf(shape, static_cast<int>(times));
        ASSERT_TRUE(movie);
        const DrawnFrame frame = DrawFrame(*movie, 0, 20, 20);
        if (times == fitting) {
            ASSERT_FALSE(frame.pixels.empty());
            EXPECT_EQ(frame.At(10, 10), 0xFF204080u);
        } else {
            EXPECT_TRUE(frame.pixels.empty()) << "drawn past the frame's styles";
        }
    }
}

// Forty shapes of 65,535 styles and no edges, shown in one frame, each drawn by a frame of its
// own: the cache counts what every shape holds, edges or not.
TEST(SwfLimits, ShapesWithoutEdgesCountInTheCache) {
    const std::vector<uint8_t> edgeless = ShapeWriter::Data({{65535, 0}});
    const std::optional<swf::Shape> one = swf::ParseShape(22, edgeless);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->edgeCount, 0u);
    EXPECT_GE(one->MemoryBytes(), 65535 * sizeof(swf::FillStyle));

    SwfBuilder built(2000, 2000, 0);
    for (uint16_t id = 1; id <= 40; ++id) {
        std::vector<uint8_t> data = edgeless;
        data[0] = static_cast<uint8_t>(id);
        built.Tag(22, data);
        built.Place(id, 1);
        built.ShowFrame();
        built.Remove(1);
    }
    auto movie = swf::Movie::Load(built.Cws());
    ASSERT_TRUE(movie);
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_FALSE(DrawFrame(*movie, frame, 8, 8).pixels.empty()) << frame;
        EXPECT_LE(movie->CachedShapeBytes(), swf::kMaxCachedShapeBytes) << frame;
    }
    EXPECT_GT(movie->CachedShapeBytes(), 0u);
}

// A square with spokes from each corner to its centre and back, all in one fill: four edges leave
// the centre and two each corner. Joined right, every outline closes on itself, the spokes cancel
// out and the whole square is filled; an outline cut short would be closed by a chord through it.
TEST(SwfLimits, OutlinesJoinThroughSharedPoints) {
    const std::vector<EdgeStep> edges = {
        {1000, 1000},  {1000, -1000}, {-1000, 1000}, {1000, 1000},  // corner, centre, corner, ...
        {-1000, -1000}, {-1000, 1000}, {1000, -1000}, {-1000, -1000},
        {2000, 0},     {0, 2000},     {-2000, 0},    {0, -2000},  // the square
    };
    auto movie = MovieOf(ShapeWriter::Data({{1, 0}}, edges));
    ASSERT_TRUE(movie);
    const DrawnFrame frame = DrawFrame(*movie, 0, 20, 20, swf::Quality::Low);
    ASSERT_FALSE(frame.pixels.empty());
    for (auto [x, y] : {std::pair{10, 3}, {16, 10}, {10, 16}, {3, 10}}) {
        EXPECT_EQ(frame.At(x, y), 0xFF204080u) << x << "," << y;
    }
}

// Segments cairo makes of one curve, flattened to `tolerance`.
int CairoSegments(double x0, double y0, double cx, double cy, double x1, double y1, double tolerance) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_tolerance(cairo, tolerance);
    cairo_move_to(cairo, x0, y0);
    cairo_curve_to(cairo, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x1 + 2.0 / 3 * (cx - x1),
                   y1 + 2.0 / 3 * (cy - y1), x1, y1);
    cairo_path_t* path = cairo_copy_path_flat(cairo);
    int segments = -1;  // the move is no segment
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) ++segments;
    cairo_path_destroy(path);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    return segments;
}

// The estimate against cairo's own flattening, for curves from a hundred to a million pixels
// across, in a picture one row high (so that rows add at most a little).
TEST(SwfLimits, CurveWorkFollowsCairosFlattening) {
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    for (const double size : {100.0, 1e3, 1e5, 1e6}) {
        const struct Case {
            const char* name;
            swf::Edge edge;
        } cases[] = {
            {"hairpin", {0, 0, 0, int32_t(size / 50), int32_t(size), int32_t(size / 100), true}},
            {"arch", {0, 0, int32_t(size), 0, int32_t(size / 2), int32_t(size), true}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size));
            const swf::Edge& e = c.edge;
            const double tolerance = 0.1;
            const int actual = CairoSegments(e.x0, e.y0, e.cx, e.cy, e.x1, e.y1, tolerance);
            const double work = swf::FillWork({&e, 1}, identity, tolerance, 1e9, 1);
            EXPECT_GE(work, actual / 2.0);
            EXPECT_LE(work, actual * 4.0 + 2);
        }
    }
    // A curve whose control points lie off the picture is drawn as one line.
    const swf::Edge away{0, 5000, 0, 5001, 1000000, 5000, true};
    EXPECT_EQ(swf::FillWork({&away, 1}, identity, 0.1, 100, 100), 1);
}

// One outline of 4,000 wide curves (or lines), filled or stroked, at its own size and placed 256
// times enlarged: the enlarged one would keep cairo busy for long and is not drawn.
TEST(SwfLimits, LargeCurvesAndLinesAreRefusedBeforeDrawing) {
    std::vector<EdgeStep> curves, zigzag;
    for (int i = 0; i < 2000; ++i) {
        curves.push_back({-30000, 10, true, 30000, 10});
        curves.push_back({-30000, -10, true, 30000, -10});
        zigzag.push_back({1000, 20});
        zigzag.push_back({-1000, 20});
    }
    const struct Case {
        const char* name;
        std::vector<uint8_t> shape;
    } cases[] = {
        {"filled curves", ShapeWriter::Data({{1, 0}}, curves)},
        {"stroked curves", ShapeWriter::Data({{0, 1}}, curves, true)},
        {"wide zigzag line", ShapeWriter::Data({{0, 1}}, zigzag, true, 2000)},
    };
    for (const Case& c : cases) {
        for (const double scale : {1.0, 256.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            auto movie = MovieOf(c.shape, 1, scale);
            ASSERT_TRUE(movie);
            const DrawnFrame frame = DrawFrame(*movie, 0, 100, 100);
            EXPECT_EQ(frame.pixels.empty(), scale > 1);
        }
    }
}

// A Sorenson H.263 picture head: start code, version, picture number, the size code with 8-bit
// (code 0) or 16-bit (code 1) width and height, then a key picture with no deblocking, quantiser 4 and no extra
// information, and six stuffing codes (which bring a head with 16-bit sizes to a byte boundary).
std::vector<uint8_t> SorensonHead(uint32_t sizeCode, uint16_t width, uint16_t height) {
    SwfBits head;
    head.Put(1, 17);
    head.Put(0, 5 + 8);
    head.Put(sizeCode, 3);
    if (sizeCode <= 1) {
        head.Put(width, sizeCode == 0 ? 8 : 16);
        head.Put(height, sizeCode == 0 ? 8 : 16);
    }
    head.Put(0, 2 + 1);
    head.Put(4, 5);
    head.Put(0, 1);
    for (int i = 0; i < 6; ++i) head.Put(1, 9);
    return head.Bytes();
}

// A Sorenson key picture of width x height, every macroblock intra-coded with flat grey blocks.
std::vector<uint8_t> SorensonPicture(uint16_t width, uint16_t height) {
    std::vector<uint8_t> data = SorensonHead(1, width, height);
    SwfBits eight;  // eight macroblocks make whole bytes
    for (int i = 0; i < 8; ++i) {
        eight.Put(1, 1);
        eight.Put(0b0011, 4);
        for (int block = 0; block < 6; ++block) eight.Put(0x81, 8);
    }
    const std::vector<uint8_t> group = eight.Bytes();
    const size_t macroblocks = size_t((width + 15) / 16) * ((height + 15) / 16);
    for (size_t i = 0; i < (macroblocks + 7) / 8; ++i) data.insert(data.end(), group.begin(), group.end());
    return data;
}

TEST(SwfLimits, SorensonHeadsGiveTheirPictureSize) {
    const std::vector<uint8_t> big = SorensonHead(1, 16000, 16000);
    const struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        bool read;
        int width, height;
    } cases[] = {
        {"16-bit sizes", big, true, 16000, 16000},
        {"8-bit sizes", SorensonHead(0, 200, 100), true, 200, 100},
        {"fixed size", SorensonHead(6, 0, 0), true, 160, 120},
        {"reserved size code", SorensonHead(7, 0, 0), false, 0, 0},
        {"cut inside the sizes", std::vector<uint8_t>(big.begin(), big.begin() + 6), false, 0, 0},
        {"no start code", std::vector<uint8_t>(16, 0xFF), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = 0, height = 0;
        EXPECT_EQ(swf::ReadSorensonPictureSize(c.packet, &width, &height), c.read);
        if (c.read) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
}

// A 100 x 100 px movie showing a video stream (its head saying `streamSide` square) whose one
// picture is `pictureSide` square, stretched over the stage.
std::unique_ptr<swf::Movie> VideoMovie(uint16_t streamSide, uint16_t pictureSide) {
    SwfBuilder built(2000, 2000, 1);
    built.Tag(60, {1, 0, 1, 0, static_cast<uint8_t>(streamSide), static_cast<uint8_t>(streamSide >> 8),
                   static_cast<uint8_t>(streamSide), static_cast<uint8_t>(streamSide >> 8), 0, 2});
    std::vector<uint8_t> frame = {1, 0, 0, 0};
    const std::vector<uint8_t> picture = SorensonPicture(pictureSide, pictureSide);
    frame.insert(frame.end(), picture.begin(), picture.end());
    built.Tag(61, frame);
    PlaceScaled(built, 1, 1, 100.0 / streamSide);
    built.ShowFrame();
    return swf::Movie::Load(built.Fws());
}

TEST(SwfLimits, VideoPicturesBeyondThePixelLimitAreNotDecoded) {
    const struct Case {
        const char* name;
        uint16_t streamSide, pictureSide;
        bool shown;
    } cases[] = {
        {"as the stream says", 64, 64, true},
        {"picture larger than the stream says", 64, 16000, false},
        {"stream head past the limit", 16000, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = VideoMovie(c.streamSide, c.pictureSide);
        ASSERT_TRUE(movie);
        const DrawnFrame frame = DrawFrame(*movie, 0, 20, 20);
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_EQ(frame.At(0, 0) != kWhite, c.shown) << std::hex << frame.At(0, 0);
    }
}

}  // namespace
}  // namespace peekora_test
