// The movie parser and renderer without COM: byte-built movies in all three packings checked by
// the colours at their corners, frame counting and the display list across frames, and damaged
// movies that must fail or draw what they can without reading past their bytes.
#include <gtest/gtest.h>

#include "MovieDrawing.h"
#include "SwfMovie.h"
#include "peekora_test/SwfBuilder.h"

namespace peekora_test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

// 400 x 200 px stage: red background, the right half covered by a blue rectangle.
SwfBuilder HalfBlue() {
    SwfBuilder movie(8000, 4000, 0);
    movie.Background({255, 0, 0});
    movie.SolidRectangle(1, 4000, 0, 8000, 4000, {0, 0, 255});
    movie.Place(1, 1);
    movie.ShowFrame();
    return movie;
}

std::unique_ptr<swf::Movie> Load(const std::vector<uint8_t>& bytes) {
    return swf::Movie::Load(bytes);
}

TEST(SwfMovie, EveryPackingDrawsTheSameCorners) {
    const SwfBuilder built = HalfBlue();
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"plain", built.Fws()}, {"zlib", built.Cws()}, {"lzma", built.Zws()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = Load(c.bytes);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->Stage().Width(), 8000);
        EXPECT_EQ(movie->TotalFrames(), 1);
        const DrawnFrame frame = DrawFrame(*movie, 0, 40, 20);
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_EQ(frame.At(0, 0), kRed);
        EXPECT_EQ(frame.At(0, 19), kRed);
        EXPECT_EQ(frame.At(39, 0), kBlue);
        EXPECT_EQ(frame.At(39, 19), kBlue);
    }
}

TEST(SwfMovie, LinearGradientRunsFromLeftToRight) {
    SwfBuilder built(4000, 2000, 1);
    built.GradientRectangle(1, 0, 0, 4000, 2000, {255, 0, 0}, {0, 255, 0});
    built.Place(1, 1);
    built.ShowFrame();
    auto movie = Load(built.Fws());
    ASSERT_TRUE(movie);
    const DrawnFrame frame = DrawFrame(*movie, 0, 100, 50);
    ASSERT_FALSE(frame.pixels.empty());
    EXPECT_TRUE(Near(frame.At(0, 25), kRed)) << std::hex << frame.At(0, 25);
    EXPECT_TRUE(Near(frame.At(99, 25), kGreen)) << std::hex << frame.At(99, 25);
    const uint32_t middle = frame.At(50, 25);
    EXPECT_TRUE(Near(middle, 0xFF808000, 20)) << std::hex << middle;
}

TEST(SwfMovie, FramesAreCountedWhenTheHeaderSaysNone) {
    for (uint16_t header : {0, 7}) {
        SCOPED_TRACE(header);
        SwfBuilder built(2000, 2000, header);
        for (int i = 0; i < 5; ++i) built.ShowFrame();
        auto movie = Load(built.Fws());
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->TotalFrames(), header == 0 ? 5 : 7);
        EXPECT_FALSE(movie->GotoFrame(movie->TotalFrames()));
        EXPECT_TRUE(movie->GotoFrame(movie->TotalFrames() - 1));
    }
}

// Frame 0 green, frame 1 the same plus a blue square placed over the top-left quarter, frame 2
// with the green removed (white background), frame 3 with the green id freed and defined anew red.
TEST(SwfMovie, DisplayListFollowsTheFramesForwardAndBack) {
    SwfBuilder built(2000, 2000, 0);
    built.SolidRectangle(1, 0, 0, 2000, 2000, {0, 255, 0});
    built.Place(1, 1);
    built.ShowFrame();
    built.SolidRectangle(2, 0, 0, 1000, 1000, {0, 0, 255});
    built.Place(2, 2);
    built.ShowFrame();
    built.Remove(1);
    built.ShowFrame();
    built.Tag(3, {1, 0});  // FreeCharacter 1
    built.SolidRectangle(1, 0, 0, 2000, 2000, {255, 0, 0});
    built.Place(1, 1);
    built.ShowFrame();
    auto movie = Load(built.Cws());
    ASSERT_TRUE(movie);
    const struct Case {
        int frame;
        uint32_t topLeft, bottomRight;
    } cases[] = {{1, kBlue, kGreen}, {0, kGreen, kGreen}, {2, kBlue, kWhite}, {3, kBlue, kRed}, {1, kBlue, kGreen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const DrawnFrame frame = DrawFrame(*movie, c.frame, 20, 20);
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_EQ(frame.At(2, 2), c.topLeft);
        EXPECT_EQ(frame.At(17, 17), c.bottomRight);
    }
}

// Left quarter: a 2 x 1 lossless bitmap (green, blue) filling a rectangle; second quarter: a white
// rectangle placed with red and blue taken away (green); right half: a sprite showing the red
// rectangle moved into place.
TEST(SwfMovie, BitmapsColourTransformsAndSprites) {
    SwfBuilder built(8000, 2000, 0);
    built.LosslessBitmap(1, 2, 1, {0x00FF00, 0x0000FF});
    built.BitmapRectangle(2, 0, 0, 2000, 2000, 1, 1000);
    built.SolidRectangle(3, 2000, 0, 4000, 2000, {255, 255, 255});
    built.SolidRectangle(4, 0, 0, 4000, 2000, {255, 0, 0});
    built.Sprite(5, 4, 4000, 0);
    built.Place(2, 1);
    built.PlaceWithColorAdd(3, 2, -255, 0, -255);
    built.Place(5, 3);
    built.ShowFrame();
    auto movie = Load(built.Fws());
    ASSERT_TRUE(movie);
    const DrawnFrame frame = DrawFrame(*movie, 0, 80, 20, swf::Quality::Low);
    ASSERT_FALSE(frame.pixels.empty());
    EXPECT_EQ(frame.At(2, 10), kGreen) << "first bitmap pixel";
    EXPECT_EQ(frame.At(17, 10), kBlue) << "second bitmap pixel";
    EXPECT_EQ(frame.At(30, 10), kGreen) << "white less red and blue";
    EXPECT_EQ(frame.At(45, 10), kRed) << "the sprite's first frame";
    EXPECT_EQ(frame.At(78, 18), kRed);
}

TEST(SwfMovie, DamagedMoviesFailOrDrawWhatTheyHave) {
    const std::vector<uint8_t> good = HalfBlue().Cws();
    std::vector<uint8_t> cutZlib(good.begin(), good.begin() + 14);
    std::vector<uint8_t> lyingLength = HalfBlue().Fws();
    lyingLength[4] = lyingLength[5] = lyingLength[6] = lyingLength[7] = 0xFF;
    std::vector<uint8_t> longTag = HalfBlue().Fws();
    longTag.insert(longTag.end() - 2, {0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x7F});  // a tag longer than the file
    std::vector<uint8_t> brokenZlib = good;
    for (size_t i = 8; i < brokenZlib.size(); i += 3) brokenZlib[i] ^= 0x5A;
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"empty", {}, false},
        {"only the signature", {'F', 'W', 'S'}, false},
        {"lower-case signature", {'f', 'w', 's', 10, 20, 0, 0, 0, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"zlib cut inside the stage", cutZlib, false},
        {"stated length past the end", lyingLength, true},
        {"tag longer than the file", longTag, true},
        {"zlib stream damaged", brokenZlib, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = Load(c.bytes);
        EXPECT_EQ(movie != nullptr, c.loads);
        if (!movie) continue;
        // Both keep the whole stage before their damage: red left, blue right.
        const DrawnFrame frame = DrawFrame(*movie, 0, 8, 8);
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_EQ(frame.At(0, 0), kRed);
        EXPECT_EQ(frame.At(0, 7), kRed);
        EXPECT_EQ(frame.At(7, 0), kBlue);
        EXPECT_EQ(frame.At(7, 7), kBlue);
    }
}

TEST(SwfMovie, DrawRefusesPicturesItCannotHold) {
    auto movie = Load(HalfBlue().Fws());
    ASSERT_TRUE(movie);
    std::vector<uint32_t> pixels(16);
    EXPECT_FALSE(movie->Draw(reinterpret_cast<uint8_t*>(pixels.data()), 4, 4, 16, swf::ScaleMode::ExactFit,
                             swf::Quality::High))
        << "no frame gone to yet";
    ASSERT_TRUE(movie->GotoFrame(0));
    EXPECT_FALSE(movie->Draw(reinterpret_cast<uint8_t*>(pixels.data()), 4, 4, 8, swf::ScaleMode::ExactFit,
                             swf::Quality::High))
        << "stride shorter than a row";
    EXPECT_FALSE(movie->Draw(reinterpret_cast<uint8_t*>(pixels.data()), 100000, 100000, 400000,
                             swf::ScaleMode::ExactFit, swf::Quality::High))
        << "beyond the pixel limit";
}

}  // namespace
}  // namespace peekora_test
