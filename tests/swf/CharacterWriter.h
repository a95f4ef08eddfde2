// Characters beyond shapes written in code: morph shapes, buttons, and placements with a ratio.
#pragma once

#include <cstdint>
#include <vector>

#include "StyleWriter.h"

namespace peekora_test {

// A morph from a red square over the top-left quarter of a 2000-twip stage to a blue square over
// the bottom-right quarter, in a DefineMorphShape (46) or DefineMorphShape2 (84) tag.
inline std::vector<uint8_t> MorphSquare(uint16_t code) {
    std::vector<uint8_t> data = Id(1);
    Append(data, SwfBuilder::Rect(0, 1000, 0, 1000));
    Append(data, SwfBuilder::Rect(1000, 2000, 1000, 2000));
    if (code == 84) {
        Append(data, SwfBuilder::Rect(0, 1000, 0, 1000));
        Append(data, SwfBuilder::Rect(1000, 2000, 1000, 2000));
        data.push_back(0);
    }
    std::vector<uint8_t> styles = {1, 0x00, 255, 0, 0, 255, 0, 0, 255, 255, 0};  // one fill, no lines
    Append(styles, OutlineRecords({Box(0, 0, 1000, 1000)}, true, false));
    const uint32_t offset = static_cast<uint32_t>(styles.size());
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    Append(data, styles);
    Append(data, OutlineRecords({Box(1000, 1000, 2000, 2000)}, false, false));
    return data;
}

// PlaceObject2 of character 1 at depth 1, with a ratio when `ratio` is not negative.
inline void PlaceWithRatio(SwfBuilder& movie, int ratio) {
    std::vector<uint8_t> data = {static_cast<uint8_t>(ratio >= 0 ? 0x16 : 0x06), 1, 0, 1, 0};
    Append(data, SwfBuilder::Matrix(0, 0));
    if (ratio >= 0) data.insert(data.end(), {static_cast<uint8_t>(ratio), static_cast<uint8_t>(ratio >> 8)});
    movie.Tag(26, data);
}

// A filter list of one blur of `radius` pixels on both axes, with `passes`.
inline std::vector<uint8_t> BlurFilter(uint16_t radius, uint8_t passes = 1) {
    return {1,
            1,
            0,
            0,
            static_cast<uint8_t>(radius),
            static_cast<uint8_t>(radius >> 8),
            0,
            0,
            static_cast<uint8_t>(radius),
            static_cast<uint8_t>(radius >> 8),
            static_cast<uint8_t>(passes << 3)};
}

// A button record: state flags, the character, its depth and an identity matrix; DefineButton2
// records add an identity colour transform and, with `blur`, a filter list of one blur.
inline std::vector<uint8_t> ButtonRecord(bool second, uint8_t states, uint16_t id, uint16_t depth, bool blur = false) {
    std::vector<uint8_t> record = {static_cast<uint8_t>(states | (blur ? 0x10 : 0))};
    Append(record, Id(id));
    Append(record, Id(depth));
    Append(record, SwfBuilder::Matrix(0, 0));
    if (second) record.push_back(0x00);
    if (blur) Append(record, BlurFilter(2));
    return record;
}

// PlaceObject3 of `id` at `depth` with a blend mode (0: none given) and a filter list's bytes
// (empty: none).
inline void PlaceBlended(SwfBuilder& movie, uint16_t id, uint16_t depth, uint8_t blendMode,
                         const std::vector<uint8_t>& filters = {}) {
    std::vector<uint8_t> data = {0x06, static_cast<uint8_t>((blendMode ? 0x02 : 0) | (filters.empty() ? 0 : 0x01))};
    Append(data, Id(depth));
    Append(data, Id(id));
    Append(data, SwfBuilder::Matrix(0, 0));
    Append(data, filters);
    if (blendMode) data.push_back(blendMode);
    movie.Tag(70, data);
}

// A filter list of one drop shadow (or glow, with `glow`) of `color`, blurred `radius` pixels,
// `distance` pixels away at 45 degrees, strength 1; `flags` are inner (0x80), knockout (0x40),
// composite source (0x20) and the passes.
inline std::vector<uint8_t> ShadowFilter(SwfColor color, uint16_t radius, uint16_t distance, bool glow = false,
                                         uint8_t flags = 0x21) {
    std::vector<uint8_t> f = {1, static_cast<uint8_t>(glow ? 2 : 0), color.r, color.g, color.b, color.a};
    for (int i = 0; i < 2; ++i)
        f.insert(f.end(), {0, 0, static_cast<uint8_t>(radius), static_cast<uint8_t>(radius >> 8)});
    if (!glow) {
        f.insert(f.end(), {0x12, 0xC9, 0, 0});  // pi / 4
        f.insert(f.end(), {0, 0, static_cast<uint8_t>(distance), static_cast<uint8_t>(distance >> 8)});
    }
    f.insert(f.end(), {0, 1});  // strength 1.0
    f.push_back(flags);
    return f;
}

// A filter list of one bevel, black shadow and white highlight, unblurred, `distance` pixels
// along 45 degrees, strength 1, one pass.
inline std::vector<uint8_t> BevelFilter(uint16_t distance) {
    std::vector<uint8_t> f = {1, 3, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0xC9, 0, 0};
    f.insert(f.end(), {0, 0, static_cast<uint8_t>(distance), static_cast<uint8_t>(distance >> 8), 0, 1, 0x21});
    return f;
}

// A filter list of one gradient glow through `stops`, blurred `radius` pixels, strength 1, one
// pass.
inline std::vector<uint8_t> GradientGlowFilter(const std::vector<GradientStep>& stops, uint16_t radius) {
    std::vector<uint8_t> f = {1, 4, static_cast<uint8_t>(stops.size())};
    for (const GradientStep& s : stops) f.insert(f.end(), {s.color.r, s.color.g, s.color.b, s.color.a});
    for (const GradientStep& s : stops) f.push_back(s.ratio);
    for (int i = 0; i < 2; ++i)
        f.insert(f.end(), {0, 0, static_cast<uint8_t>(radius), static_cast<uint8_t>(radius >> 8)});
    f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x21});  // no angle or distance, strength 1
    return f;
}

// A filter list of one inner gradient bevel through `stops` (shadow side first, highlight side
// last), unblurred, `distance` pixels along 45 degrees, strength 1, one pass.
inline std::vector<uint8_t> GradientBevelFilter(const std::vector<GradientStep>& stops, uint16_t distance) {
    std::vector<uint8_t> f = {1, 7, static_cast<uint8_t>(stops.size())};
    for (const GradientStep& s : stops) f.insert(f.end(), {s.color.r, s.color.g, s.color.b, s.color.a});
    for (const GradientStep& s : stops) f.push_back(s.ratio);
    f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0xC9, 0, 0});  // unblurred, at 45 degrees
    f.insert(f.end(), {0, 0, static_cast<uint8_t>(distance), static_cast<uint8_t>(distance >> 8), 0, 1, 0x21});
    return f;
}

// A filter list of one 3 x 3 convolution that takes each pixel from its right-hand neighbour
// (divisor 1, no bias, edges clamped).
inline std::vector<uint8_t> ShiftLeftFilter() {
    std::vector<uint8_t> f = {1, 5, 3, 3, 0, 0, 0x80, 0x3F, 0, 0, 0, 0};
    for (int cell = 0; cell < 9; ++cell) {
        const bool right = cell == 5;
        f.insert(f.end(), {0, 0, static_cast<uint8_t>(right ? 0x80 : 0), static_cast<uint8_t>(right ? 0x3F : 0)});
    }
    f.insert(f.end(), {0, 0, 0, 0, 0x02});
    return f;
}

// DefineSprite data: one frame of the inner builder's tags.
inline std::vector<uint8_t> SpriteData(uint16_t id, const SwfBuilder& inner) {
    std::vector<uint8_t> sprite = Id(id);
    Append(sprite, Id(1));
    const std::vector<uint8_t> body = inner.Body();
    // The inner builder's body less its stage rectangle, frame rate and count.
    const size_t head = SwfBuilder::Rect(0, 0, 0, 0).size() + 4;
    sprite.insert(sprite.end(), body.begin() + static_cast<long>(head), body.end());
    return sprite;
}

}  // namespace peekora_test
