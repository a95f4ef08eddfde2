// The gradient ramp and its pattern: a colour stop at each entry where the ramp bends (at most
// one per entry, in order), so that cairo only interpolates where the ramp runs straight and
// never reorders the movie's stops.
#include "SwfGradient.h"

#include <algorithm>
#include <cmath>

namespace swf {
namespace {

struct Mixed {
    double r, g, b, a;  // 0..1, in the space the gradient mixes in
};

// The standard sRGB transfer function and its inverse, used only when the gradient mixes in linear
// RGB.
double ToLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double FromLinear(double v) {
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

Mixed ToMixed(Rgba c, bool linearRgb) {
    Mixed m{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    // Alpha is mixed as stored; only the colour channels are converted.
    if (linearRgb) m = Mixed{ToLinear(m.r), ToLinear(m.g), ToLinear(m.b), m.a};
    return m;
}

Rgba FromMixed(const Mixed& m, bool linearRgb) {
    // Clamping to 0..1 before rounding keeps interpolation or conversion overshoot from wrapping a
    // byte.
    auto channel = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    if (linearRgb)
        return Rgba{channel(FromLinear(m.r)), channel(FromLinear(m.g)), channel(FromLinear(m.b)), channel(m.a)};
    return Rgba{channel(m.r), channel(m.g), channel(m.b), channel(m.a)};
}

}  // namespace

std::array<Rgba, 256> GradientRamp(std::span<const GradientStop> stops, bool linearRgb, const ColorTransform& colors,
                                   std::array<bool, 256>* bends) {
    std::array<Rgba, 256> ramp{};
    std::array<bool, 256> bent{};
    if (bends == nullptr) bends = &bent;
    // A linear-RGB ramp is curved once converted back to sRGB, so all its entries start marked;
    // otherwise only the ends do, and the ends are always marked so the stops span 0..1.
    bends->fill(linearRgb);
    (*bends)[0] = (*bends)[255] = true;
    // With no stops the ramp stays at the default Rgba, black with alpha 255.
    if (stops.empty()) return ramp;
    std::vector<Mixed> mixed;
    mixed.reserve(stops.size());
    // The colour transform is applied once per stop before mixing, not to each of the 256 entries.
    for (const GradientStop& stop : stops) mixed.push_back(ToMixed(colors.Apply(stop.color), linearRgb));
    size_t at = 0;
    for (int i = 0; i < 256; ++i) {
        // `at` moves on by at most one stop per entry, so stops whose ratios lie behind the
        // current entry are passed one entry at a time; this entry and the one before are both
        // marked because the slope changes between them.
        if (at + 1 < stops.size() && i > stops[at + 1].ratio) {
            ++at;
            (*bends)[i] = (*bends)[i - 1] = true;
        }
        if (i == stops[at].ratio || (at + 1 < stops.size() && i == stops[at + 1].ratio)) (*bends)[i] = true;
        // Past the last stop reached, the ramp holds that stop's colour.
        if (at + 1 == stops.size()) {
            ramp[i] = FromMixed(mixed[at], linearRgb);
            continue;
        }
        const int from = stops[at].ratio, to = stops[at + 1].ratio;
        // Equal ratios make a step: entries before it take the first colour, entries from it on
        // the second. Otherwise t is the position between the pair, e.g. ratios 0 and 255 at entry
        // 51 give t = 0.2.
        const double t = to == from ? (i < from ? 0.0 : 1.0) : std::clamp(double(i - from) / (to - from), 0.0, 1.0);
        const Mixed& a = mixed[at];
        const Mixed& b = mixed[at + 1];
        ramp[i] =
            FromMixed(Mixed{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t},
                      linearRgb);
    }
    return ramp;
}

PatternPtr MakeGradientPattern(const FillStyle& fill, const ColorTransform& colors,
                               const cairo_matrix_t& userToSquare) {
    if (fill.stops.empty()) return nullptr;
    // The linear gradient runs from x = -1 to 1; the radial one from a zero-radius circle at
    // (focal, 0) out to the unit circle at the origin.
    PatternPtr pattern(fill.kind == FillStyle::Kind::Linear ? cairo_pattern_create_linear(-1, 0, 1, 0)
                                                            : cairo_pattern_create_radial(fill.focal, 0, 0, 0, 0, 1));
    std::array<bool, 256> bends;
    const std::array<Rgba, 256> ramp = GradientRamp(fill.stops, fill.linearRgb, colors, &bends);
    // Only marked entries become stops, at offset i / 255; cairo's interpolation between them
    // reproduces the straight stretches of the ramp.
    for (int i = 0; i < 256; ++i) {
        if (!bends[i]) continue;
        const Rgba c = ramp[i];
        cairo_pattern_add_color_stop_rgba(pattern.get(), i / 255.0, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    }
    // Spread mode 1 reflects, 2 repeats, and any other value pads with the end colours.
    cairo_pattern_set_extend(pattern.get(), fill.spread == 1   ? CAIRO_EXTEND_REFLECT
                                            : fill.spread == 2 ? CAIRO_EXTEND_REPEAT
                                                               : CAIRO_EXTEND_PAD);
    cairo_matrix_t toUnit;
    cairo_matrix_init_scale(&toUnit, 1.0 / 16384, 1.0 / 16384);
    cairo_matrix_t matrix;
    // User space goes to the gradient square and is then divided by 16384, so the square's edge at
    // 16384 twips lands on 1 in pattern space.
    cairo_matrix_multiply(&matrix, &userToSquare, &toUnit);
    cairo_pattern_set_matrix(pattern.get(), &matrix);
    // Any cairo failure while building the pattern gives null.
    if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return pattern;
}

}  // namespace swf
