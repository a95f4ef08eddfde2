// Fill and line style records written in code, and DefineShape4 tags of straight outlines drawn
// with them: for tests of gradients, line styles and fill rules.
#pragma once

#include <cstdint>
#include <vector>

#include "peekora_test/SwfBuilder.h"

namespace peekora_test {

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> SolidFill(SwfColor c) {
    return {0x00, c.r, c.g, c.b, c.a};
}

struct GradientStep {
    uint8_t ratio;
    SwfColor color;
};

// A gradient fill (type 0x10 linear, 0x12 radial) with RGBA stops; `matrix` maps the gradient
// square onto the shape.
inline std::vector<uint8_t> GradientFill(uint8_t type, const std::vector<uint8_t>& matrix,
                                         const std::vector<GradientStep>& stops, uint8_t spread = 0,
                                         uint8_t interpolation = 0) {
    std::vector<uint8_t> fill = {type};
    Append(fill, matrix);
    fill.push_back(static_cast<uint8_t>((spread << 6) | (interpolation << 4) | stops.size()));
    for (const GradientStep& s : stops) fill.insert(fill.end(), {s.ratio, s.color.r, s.color.g, s.color.b, s.color.a});
    return fill;
}

// The matrix that puts the gradient square (32768 twips) onto x0..x1 by y0..y1.
inline std::vector<uint8_t> GradientBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return SwfBuilder::Matrix((x0 + x1) / 2, (y0 + y1) / 2, static_cast<int32_t>((int64_t{x1 - x0} << 16) / 32768),
                              static_cast<int32_t>((int64_t{y1 - y0} << 16) / 32768));
}

// A LINESTYLE2 record.
struct Line2 {
    uint16_t width = 20;
    SwfColor color{0, 0, 0};
    uint8_t startCap = 0, join = 0, endCap = 0;  // 0 round, 1 none/bevel, 2 square/miter
    bool noHScale = false, noVScale = false, noClose = false;
    uint16_t miterLimit = 3 << 8;    // 8.8
    std::vector<uint8_t> fill = {};  // a fill style instead of the colour

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8)};
        out.push_back(static_cast<uint8_t>((startCap << 6) | (join << 4) | (fill.empty() ? 0 : 0x08) |
                                           (noHScale ? 0x04 : 0) | (noVScale ? 0x02 : 0)));
        out.push_back(static_cast<uint8_t>((noClose ? 0x04 : 0) | endCap));
        if (join == 2) out.insert(out.end(), {static_cast<uint8_t>(miterLimit), static_cast<uint8_t>(miterLimit >> 8)});
        if (fill.empty()) {
            out.insert(out.end(), {color.r, color.g, color.b, color.a});
        } else {
            Append(out, fill);
        }
        return out;
    }
};

// A polyline from `start` through points given as steps from the last one.
struct Outline {
    int32_t x = 0, y = 0;
    std::vector<std::pair<int32_t, int32_t>> steps;
};

inline Outline Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {x0, y0, {{x1 - x0, 0}, {0, y1 - y0}, {x0 - x1, 0}, {0, y0 - y1}}};
}

// SHAPE records: index sizes (one bit each for fill 1 and line 1 when used), then each outline
// started by a move that selects fill 1 on its right and line 1 as asked, and the end record.
inline std::vector<uint8_t> OutlineRecords(const std::vector<Outline>& outlines, bool fill, bool line) {
    SwfBits bits;
    bits.Put(fill ? 1 : 0, 4);
    bits.Put(line ? 1 : 0, 4);
    for (const Outline& o : outlines) {
        bits.Put(0, 1);
        bits.Put(0x01 | (fill ? 0x04 : 0) | (line ? 0x08 : 0), 5);
        const int n = std::max(SwfBits::SignedWidth(o.x), SwfBits::SignedWidth(o.y));
        bits.Put(n, 5);
        bits.PutSigned(o.x, n);
        bits.PutSigned(o.y, n);
        if (fill) bits.Put(1, 1);
        if (line) bits.Put(1, 1);
        for (const auto& [dx, dy] : o.steps) {
            const int m = std::max({SwfBits::SignedWidth(dx), SwfBits::SignedWidth(dy), 2});
            bits.Put(0b11, 2);  // a straight edge
            bits.Put(m - 2, 4);
            bits.Put(1, 1);  // general line
            bits.PutSigned(dx, m);
            bits.PutSigned(dy, m);
        }
    }
    bits.Put(0, 6);
    return bits.Bytes();
}

inline std::vector<uint8_t> Id(uint16_t id) {
    return {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
}

// DefineShape4 data: at most one fill and one line style, every outline drawn with fill 1 on
// its right (when there is a fill) and line 1 (when there is a line). `flags` is the shape's
// flag byte (0x04: non-zero winding).
inline std::vector<uint8_t> Shape4(uint16_t id, const std::vector<uint8_t>& fill, const std::vector<uint8_t>& line,
                                   const std::vector<Outline>& outlines, uint8_t flags = 0) {
    std::vector<uint8_t> data = Id(id);
    Append(data, SwfBuilder::Rect(-40000, 40000, -40000, 40000));
    Append(data, SwfBuilder::Rect(-40000, 40000, -40000, 40000));
    data.push_back(flags);
    data.push_back(fill.empty() ? 0 : 1);
    Append(data, fill);
    data.push_back(line.empty() ? 0 : 1);
    Append(data, line);
    Append(data, OutlineRecords(outlines, !fill.empty(), !line.empty()));
    return data;
}

// PlaceObject2 of `id` at `depth` with a full matrix (16.16 scales, twips).
inline void PlaceMatrix(SwfBuilder& movie, uint16_t id, uint16_t depth, int32_t tx, int32_t ty, double sx = 1,
                        double sy = 1) {
    std::vector<uint8_t> data = {0x06, static_cast<uint8_t>(depth), static_cast<uint8_t>(depth >> 8),
                                 static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    Append(data, SwfBuilder::Matrix(tx, ty, static_cast<int32_t>(sx * 65536), static_cast<int32_t>(sy * 65536)));
    movie.Tag(26, data);
}

// PlaceObject2 of `id` at `depth` as a mask of the depths above it up to `clipDepth`.
inline void PlaceMask(SwfBuilder& movie, uint16_t id, uint16_t depth, uint16_t clipDepth) {
    std::vector<uint8_t> data = {0x46, static_cast<uint8_t>(depth), static_cast<uint8_t>(depth >> 8),
                                 static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    Append(data, SwfBuilder::Matrix(0, 0));
    data.insert(data.end(), {static_cast<uint8_t>(clipDepth), static_cast<uint8_t>(clipDepth >> 8)});
    movie.Tag(26, data);
}

}  // namespace peekora_test
