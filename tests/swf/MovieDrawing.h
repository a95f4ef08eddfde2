// Drawing a movie's frame into a top-down picture and reading its pixels back as colours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "SwfMovie.h"
#include "peekora_test/SwfBuilder.h"

namespace peekora_test {

struct DrawnFrame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB words, top row first
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The frame drawn at width x height (exact fit); empty pixels when drawing failed.
inline DrawnFrame DrawFrame(swf::Movie& movie, int frame, int width, int height,
                            swf::Quality quality = swf::Quality::High) {
    DrawnFrame drawn{width, height, std::vector<uint32_t>(size_t(width) * height)};
    if (!movie.GotoFrame(frame) || !movie.Draw(reinterpret_cast<uint8_t*>(drawn.pixels.data()), width, height,
                                               width * 4, swf::ScaleMode::ExactFit, quality)) {
        drawn.pixels.clear();
    }
    return drawn;
}

// The first frame of a built movie drawn at width x height; empty pixels when it fails to load
// or draw.
inline DrawnFrame DrawBuilt(const SwfBuilder& built, int width = 100, int height = 100) {
    std::unique_ptr<swf::Movie> movie = swf::Movie::Load(built.Fws());
    return movie ? DrawFrame(*movie, 0, width, height) : DrawnFrame{};
}

// True when the two 0xAARRGGBB colours differ by at most `tolerance` in each channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// A pixel and the colour it should have.
struct Probe {
    int x, y;
    uint32_t color;
    const char* what = "";
};

// Checks every probe of a drawn frame, within `tolerance` in each channel.
inline void ExpectProbes(const DrawnFrame& frame, const std::vector<Probe>& probes, int tolerance = 12) {
    ASSERT_FALSE(frame.pixels.empty());
    for (const Probe& p : probes) {
        EXPECT_TRUE(Near(frame.At(p.x, p.y), p.color, tolerance))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << frame.At(p.x, p.y) << " not " << p.color;
    }
}

}  // namespace peekora_test
