// Luminance and entropy measurements and the gate's exclusive limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "MediaTestSupport.h"
#include "engine/FrameImage.h"
#include "engine/QualityGate.h"
#include "engine/ThumbnailDib.h"

namespace peekora_test {
namespace {

// Each test renders its pixels into a real thumbnail bitmap first, so the measurements run on the
// same kind of record the gate is given.
class QualityGateTest : public MediaTest {
protected:
    // A record rendered from top-down BGRA pixels.
    std::unique_ptr<FrameImage> Render(const std::vector<uint32_t>& pixels, int width, int height,
                                       uint16_t orientation = 1, EngineSettings settings = {}) {
        // The pixels are copied into the fixture's member before their address is taken, so the
        // record points at storage the fixture owns; each later Render call replaces that storage.
        pixels_ = pixels;
        // The stride is width * 4 because the rows are tightly packed 32-bit pixels: width 2 gives
        // 8 bytes per row.
        auto image = std::make_unique<FrameImage>(reinterpret_cast<const uint8_t*>(pixels_.data()), width, height,
                                                  width * 4, settings);
        RenderOriented(orientation, *image);
        EXPECT_NE(image->bitmap, nullptr);
        return image;
    }
    std::vector<uint32_t> pixels_;
};

TEST_F(QualityGateTest, LuminanceIsTheTruncatedMeanOfRoundedBt709Luma) {
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;
        double expected;
    } cases[] = {
        {"mid grey", std::vector<uint32_t>(16, Bgra(128, 128, 128)), 128.0 / 255},
        {"mean 127.9 counts as 127",
         {Bgra(128, 128, 128), Bgra(128, 128, 128), Bgra(128, 128, 128), Bgra(128, 128, 128), Bgra(128, 128, 128),
          Bgra(128, 128, 128), Bgra(128, 128, 128), Bgra(128, 128, 128), Bgra(128, 128, 128), Bgra(127, 127, 127)},
         127.0 / 255},
        {"red weighs 0.2126", std::vector<uint32_t>(4, Bgra(255, 0, 0)), 54.0 / 255},
        {"green weighs 0.7152", std::vector<uint32_t>(4, Bgra(0, 255, 0)), 182.0 / 255},
        {"blue weighs 0.0722", std::vector<uint32_t>(4, Bgra(0, 0, 255)), 18.0 / 255},
        {"alpha is ignored", std::vector<uint32_t>(4, Bgra(255, 255, 255, 0)), 1.0},
        {"black", std::vector<uint32_t>(4, Bgra(0, 0, 0)), 0.0},
    };
    // Expected values are a whole luma byte over 255: red gives 0.2126 * 255 = 54.2, so 54; green
    // gives 182.4, so 182; blue gives 18.4, so 18; nine 128s and one 127 average 127.9, which
    // truncates to 127.
    for (const Case& c : cases) {
        // An even pixel count is laid out two wide and an odd one a single column: 16 pixels
        // become 2 x 8 and 10 become 2 x 5.
        const int width = static_cast<int>(c.pixels.size()) % 2 == 0 ? 2 : 1;
        auto image = Render(c.pixels, width, static_cast<int>(c.pixels.size()) / width);
        EXPECT_DOUBLE_EQ(MeasureLuminance(*image), c.expected) << c.name;
    }
    // A default record has no bits, and both measures answer -1 for it instead of a value in 0..1.
    FrameImage noBits;
    EXPECT_EQ(MeasureLuminance(noBits), -1.0);
    EXPECT_EQ(MeasureEntropy(noBits), -1.0);
}

TEST_F(QualityGateTest, LuminanceSumDoesNotWrapOnLargePictures) {
    // 20 Mpixel of white: a 32-bit sum of 255 per pixel would wrap past 16.8 Mpixel.
    const int width = 5000, height = 4000;
    std::vector<uint8_t> bits(static_cast<size_t>(width) * height * 4, 0xFF);
    // The record is filled by hand without a bitmap handle, so the measure can only rely on
    // bitmapBits and the bitmap size fields, which are set alongside the picture size.
    FrameImage image;
    image.bitmapBits = bits.data();
    image.width = image.bitmapWidth = width;
    image.height = image.bitmapHeight = height;
    EXPECT_DOUBLE_EQ(MeasureLuminance(image), 1.0);
}

TEST_F(QualityGateTest, EntropyIsHighForNoiseAndLowForFlatPictures) {
    // The fixed seed keeps the noise the same on every run; the OR sets alpha to 255 so every
    // pixel is opaque.
    std::mt19937 random(7);
    std::vector<uint32_t> noise(64 * 48);
    for (uint32_t& pixel : noise) pixel = random() | 0xFF000000u;
    const double noisy = MeasureEntropy(*Render(noise, 64, 48));
    const double flat = MeasureEntropy(*Render(std::vector<uint32_t>(64 * 48, Bgra(90, 90, 90)), 64, 48));
    EXPECT_GT(noisy, 0.7);
    EXPECT_LT(flat, 0.05);
    // A flat picture must still measure a small positive entropy, not exactly zero.
    EXPECT_GT(flat, 0.0);
}

TEST_F(QualityGateTest, EntropyOfATurnedPictureUsesTheBitmapsOwnRows) {
    // Vertical stripes turned clockwise become rows of one colour each; the same rows rendered
    // upright must measure the same.
    const int width = 48, height = 16;
    std::vector<uint32_t> stripes(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) stripes[y * width + x] = Bgra(x * 5, 255 - x * 5, x * 3);
    const double turned = MeasureEntropy(*Render(stripes, width, height, 6));

    std::vector<uint32_t> upright(height * width);  // already turned: `width` rows of `height` pixels
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < height; ++x) upright[y * height + x] = Bgra(y * 5, 255 - y * 5, y * 3);
    // Width and height are swapped here, giving 16 wide by 48 tall, the size the clockwise turn
    // produces.
    const double direct = MeasureEntropy(*Render(upright, height, width, 1));
    EXPECT_DOUBLE_EQ(turned, direct);
}

TEST_F(QualityGateTest, LimitsAreExclusiveAndEntropyFollowsLuminance) {
    const std::vector<uint32_t> grey(64, Bgra(128, 128, 128));
    const double mid = 128.0 / 255;
    EngineSettings measureOnly;
    measureOnly.Entropy = false;
    // The grey picture's own entropy under default settings becomes the limit in the equal and
    // just-above cases.
    const double entropy = MeasureEntropy(*Render(grey, 8, 8));
    // Every comparison with NaN is false, and the last case expects NaN limits to let the picture
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* name;
        bool luminance, entropyOn;
        double lower, upper, entropyLower;
        bool passes;
    } cases[] = {
        {"inside the band", true, false, 0.4, 0.8, 0.2, true},
        {"luminance equal to the lower limit", true, false, mid, 0.8, 0.2, false},
        {"luminance equal to the upper limit", true, false, 0.1, mid, 0.2, false},
        {"just above the lower limit", true, false, mid - 1e-9, 0.8, 0.2, true},
        {"entropy equal to its limit", false, true, 0.4, 0.8, entropy, false},
        {"entropy just above its limit", false, true, 0.4, 0.8, entropy - 1e-9, true},
        {"both tests off", false, false, 0.9, 0.95, 10.0, true},
        {"a NaN limit passes", true, true, nan, nan, nan, true},
    };
    // Each case renders anew because the settings are handed to the record when it is built.
    for (const Case& c : cases) {
        EngineSettings settings;
        settings.Luminance = c.luminance;
        settings.Entropy = c.entropyOn;
        settings.LuminanceLowerLimit = c.lower;
        settings.LuminanceUpperLimit = c.upper;
        settings.EntropyLowerLimit = c.entropyLower;
        EXPECT_EQ(PassesQualityGate(*Render(grey, 8, 8, 1, settings)), c.passes) << c.name;
    }

    // Entropy is only measured when luminance passed.
    EngineSettings dark;
    // With the entropy limit at -1, a rejection can only come from luminance.
    dark.EntropyLowerLimit = -1.0;
    // This is a byte offset into the captured log, so the search below sees only what this one
    // gate call wrote.
    const size_t linesBefore = root.DebugOutput().size();
    EXPECT_FALSE(PassesQualityGate(*Render(std::vector<uint32_t>(64, Bgra(0, 0, 0)), 8, 8, 1, dark)));
    const std::string log = root.DebugOutput().substr(linesBefore);
    EXPECT_NE(log.find("Luminance = 0.000000"), std::string::npos) << log;
    EXPECT_EQ(log.find("Entropy ="), std::string::npos) << log;
}

}  // namespace
}  // namespace peekora_test
