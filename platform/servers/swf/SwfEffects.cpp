// Filters by pixels. A box blur keeps a running sum along each row, then each column, so its cost
// does not grow with the radius; radius and passes are bounded (SwfLimits.h) all the same.
#include "SwfEffects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "SwfGradient.h"
#include "SwfLimits.h"

namespace swf {
namespace {

// View of a surface's bytes, four per pixel, rows `stride` bytes apart; the code below reads byte
// 3 as alpha and bytes 2, 1, 0 as premultiplied red, green and blue.
struct Pixels {
    uint8_t* data;
    int width, height, stride;
    uint8_t* At(int x, int y) const { return data + size_t(y) * stride + size_t(x) * 4; }
};

// Flushing first puts cairo's pending drawing into the bytes; each writer below marks the surface
// dirty afterwards so cairo rereads them.
Pixels Open(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    return {cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
            cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
}

// One box pass over `count` pixels `step` bytes apart, through a scratch line.
void BoxLine(uint8_t* first, int count, ptrdiff_t step, int radius, std::vector<uint32_t>& line) {
    // The line is copied because results overwrite `first` while the window still needs the old
    // values ahead.
    line.assign(size_t(count) * 4, 0);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) line[size_t(i) * 4 + c] = first[i * step + c];
    // The sum is always divided by the full window, even near the ends, so pixels past the line
    // count as zero, that is, transparent.
    const uint32_t window = 2 * radius + 1;
    uint32_t sum[4] = {0, 0, 0, 0};
    // The sum starts with pixels 0 to radius - 1 and step 0 adds pixel `radius`. Radius 2, count
    // 5: pixel 0 gets (p0 + p1 + p2) / 5 and pixel 3 gets (p1 + p2 + p3 + p4) / 5.
    for (int i = 0; i < std::min(radius, count); ++i)
        for (int c = 0; c < 4; ++c) sum[c] += line[size_t(i) * 4 + c];
    for (int i = 0; i < count; ++i) {
        const int enter = i + radius, leave = i - radius - 1;
        for (int c = 0; c < 4; ++c) {
            if (enter < count) sum[c] += line[size_t(enter) * 4 + c];
            if (leave >= 0) sum[c] -= line[size_t(leave) * 4 + c];
            first[i * step + c] = static_cast<uint8_t>((sum[c] + window / 2) / window);
        }
    }
}

}  // namespace

void BoxBlur(cairo_surface_t* surface, double radiusX, double radiusY, int passes) {
    // Radii are clamped, then rounded half away from zero: 2.4 gives 2, 2.5 gives 3, a negative
    // radius gives 0.
    const int rx = static_cast<int>(std::lround(std::clamp(radiusX, 0.0, kMaxBlurPixels)));
    const int ry = static_cast<int>(std::lround(std::clamp(radiusY, 0.0, kMaxBlurPixels)));
    passes = std::clamp(passes, 1, kMaxBlurPasses);
    if (rx == 0 && ry == 0) return;
    const Pixels p = Open(surface);
    std::vector<uint32_t> line;
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass blurs every row (pixels 4 bytes apart), then every column (pixels `stride`
        // bytes apart), through one reused scratch vector; an axis with radius 0 is skipped.
        for (int y = 0; y < p.height && rx > 0; ++y) BoxLine(p.At(0, y), p.width, 4, rx, line);
        for (int x = 0; x < p.width && ry > 0; ++x) BoxLine(p.At(x, 0), p.height, p.stride, ry, line);
    }
    cairo_surface_mark_dirty(surface);
}

SurfacePtr MakeShadow(cairo_surface_t* content, const Filter& filter, double radiusX, double radiusY, int dx, int dy) {
    const Pixels in = Open(content);
    SurfacePtr shadow = MakeSurface(in.width, in.height);
    if (!shadow) return nullptr;
    const Pixels out = Open(shadow.get());
    // The alpha, moved, in the shadow's alpha channel; then blurred and coloured.
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Output (x, y) takes the alpha at (x - dx, y - dy), so dx 3 moves the picture 3
            // pixels right; outside the source alpha is 0, which an inner shadow turns to 255.
            const int sx = x - dx, sy = y - dy;
            const bool inside = sx >= 0 && sy >= 0 && sx < in.width && sy < in.height;
            const uint8_t alpha = inside ? in.At(sx, sy)[3] : 0;
            uint8_t* pixel = out.At(x, y);
            pixel[0] = pixel[1] = pixel[2] = 0;
            pixel[3] = filter.inner ? static_cast<uint8_t>(255 - alpha) : alpha;
        }
    }
    cairo_surface_mark_dirty(shadow.get());
    BoxBlur(shadow.get(), radiusX, radiusY, filter.passes);
    const double strength = std::clamp(filter.strength, 0.0, 255.0);
    // A gradient filter's colour (and alpha) is its ramp's entry at the strengthened alpha.
    std::array<Rgba, 256> ramp{};
    const bool graded = !filter.gradient.empty();
    if (graded) ramp = GradientRamp(filter.gradient, false, ColorTransform{});
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            uint8_t* pixel = out.At(x, y);
            // Strength scales the blurred alpha, capped at 255: alpha 100 at strength 2 gives 200,
            // alpha 200 gives 255. The ramp index truncates, so 199.6 reads entry 199.
            const double level = std::min(255.0, pixel[3] * strength);
            const Rgba c = graded ? ramp[static_cast<size_t>(level)] : filter.color;
            // With a gradient the ramp entry's alpha is the result alpha; otherwise the level is
            // scaled by the colour's alpha. Level 200 with opaque red gives a = 200 and bytes 0,
            // 0, 200, 200.
            const double a = (graded ? 255.0 : level) * c.a / 255.0;
            pixel[0] = static_cast<uint8_t>(std::lround(c.b * a / 255));
            pixel[1] = static_cast<uint8_t>(std::lround(c.g * a / 255));
            pixel[2] = static_cast<uint8_t>(std::lround(c.r * a / 255));
            pixel[3] = static_cast<uint8_t>(std::lround(a));
        }
    }
    cairo_surface_mark_dirty(shadow.get());
    return shadow;
}

// Each pixel is unpremultiplied (alpha 0 reads as colour 0), run through the matrix, clamped to
// 0..255 with non-finite results as 0, and premultiplied again.
void ApplyColorMatrix(cairo_surface_t* surface, const std::array<float, 20>& m) {
    const Pixels p = Open(surface);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            uint8_t* pixel = p.At(x, y);
            const double a = pixel[3];
            // Straight r g b a from premultiplied b g r a.
            const double in[4] = {a > 0 ? pixel[2] * 255.0 / a : 0, a > 0 ? pixel[1] * 255.0 / a : 0,
                                  a > 0 ? pixel[0] * 255.0 / a : 0, a};
            double out[4];
            for (int row = 0; row < 4; ++row) {
                const float* f = &m[size_t(row) * 5];
                // Rows 0 to 3 give red, green, blue and alpha as r*f0 + g*f1 + b*f2 + a*f3 + f4 on
                // straight values; stored red 64 at alpha 128 reads as 127.5.
                const double v = f[0] * in[0] + f[1] * in[1] + f[2] * in[2] + f[3] * in[3] + f[4];
                out[row] = std::isfinite(v) ? std::clamp(v, 0.0, 255.0) : 0;
            }
            pixel[3] = static_cast<uint8_t>(std::lround(out[3]));
            pixel[2] = static_cast<uint8_t>(std::lround(out[0] * out[3] / 255));
            pixel[1] = static_cast<uint8_t>(std::lround(out[1] * out[3] / 255));
            pixel[0] = static_cast<uint8_t>(std::lround(out[2] * out[3] / 255));
        }
    }
    cairo_surface_mark_dirty(surface);
}

void Convolve(cairo_surface_t* surface, const Filter& f) {
    // Nothing is done unless there are exactly columns × rows cells; ReadFilter leaves them empty
    // when it skips an oversized matrix.
    if (f.cells.empty() || f.cells.size() != size_t(f.columns) * f.rows) return;
    const Pixels p = Open(surface);
    // Each output sums original neighbours from this copy, not pixels the loop has already
    // rewritten.
    const std::vector<uint8_t> source(p.data, p.data + size_t(p.stride) * p.height);
    const double divisor = f.divisor != 0 && std::isfinite(f.divisor) ? f.divisor : 1;
    const double bias = std::isfinite(f.bias) ? f.bias : 0;
    const Rgba edge = f.color;
    const double edgeColor[4] = {edge.b * edge.a / 255.0, edge.g * edge.a / 255.0, edge.r * edge.a / 255.0,
                                 double(edge.a)};
    // The cell at (cx, cy) falls on the output pixel: 3 columns give offsets -1..1, 4 columns give
    // -2..1.
    const int cx = f.columns / 2, cy = f.rows / 2;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < f.rows; ++j) {
                for (int i = 0; i < f.columns; ++i) {
                    const double weight = f.cells[size_t(j) * f.columns + i];
                    int sx = x + i - cx, sy = y + j - cy;
                    const bool inside = sx >= 0 && sy >= 0 && sx < p.width && sy < p.height;
                    // An off-surface cell adds the premultiplied edge colour unless clamping is
                    // on, when it reads the nearest edge pixel instead.
                    if (!inside && !f.clamp) {
                        for (int c = 0; c < 4; ++c) sum[c] += weight * edgeColor[c];
                        continue;
                    }
                    sx = std::clamp(sx, 0, p.width - 1);
                    sy = std::clamp(sy, 0, p.height - 1);
                    const uint8_t* in = source.data() + size_t(sy) * p.stride + size_t(sx) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += weight * in[c];
                }
            }
            uint8_t* pixel = p.At(x, y);
            // The bias is added in byte units after dividing; preserveAlpha keeps the pixel's own
            // alpha, not yet overwritten here.
            const double alpha = f.preserveAlpha ? pixel[3] : std::clamp(sum[3] / divisor + bias, 0.0, 255.0);
            for (int c = 0; c < 3; ++c) {
                const double v = sum[c] / divisor + bias;
                // Colours are clamped to 0..alpha so the pixel stays valid premultiplied; a
                // non-finite value stores 0.
                pixel[c] = static_cast<uint8_t>(std::lround(std::isfinite(v) ? std::clamp(v, 0.0, alpha) : 0));
            }
            pixel[3] = static_cast<uint8_t>(std::lround(std::isfinite(alpha) ? alpha : 0));
        }
    }
    cairo_surface_mark_dirty(surface);
}

void SubtractOnto(cairo_surface_t* target, cairo_surface_t* source, int dx, int dy) {
    const Pixels to = Open(target), from = Open(source);
    // The loops start where the target's y + dy (x + dx) is 0 or more and stop at the end of
    // either surface: dx -3 starts at source column 3, landing on target column 0.
    for (int y = std::max(0, -dy); y < from.height && y + dy < to.height; ++y) {
        for (int x = std::max(0, -dx); x < from.width && x + dx < to.width; ++x) {
            const uint8_t* s = from.At(x, y);
            uint8_t* d = to.At(x + dx, y + dy);
            // Bytes 0..2 are subtracted as int, so the result is clamped at 0 before narrowing;
            // the alpha byte is left.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::max(0, d[c] - s[c]));
        }
    }
    cairo_surface_mark_dirty(target);
}

}  // namespace swf
