// Text drawing. Embedded glyphs are shapes, drawn and budgeted as shapes are; text in a system
// font goes through cairo's font API and fontconfig (a name the system lacks falls back as
// fontconfig decides, no name at all to sans-serif).
#include <algorithm>
#include <cmath>

#include "SwfMovie.h"
#include "SwfPainter.h"
#include "SwfText.h"

namespace swf {
namespace {

// Space between an edit text's bounds and its text, in twips.
constexpr double kGutter = 40;

cairo_matrix_t ToCairo(const Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return c;
}

// The system font family for a font's name; a name that is not UTF-8 cannot go to cairo.
const char* FamilyOf(const Font* font) {
    if (font == nullptr || font->name.empty() || font->name == "_sans") return "sans-serif";
    if (DecodeUtf8(font->name, font->name.size()).find(U'\uFFFD') != std::u32string::npos) return "sans-serif";
    if (font->name == "_serif") return "serif";
    if (font->name == "_typewriter") return "monospace";
    return font->name.c_str();
}

// Cairo refuses text that is not UTF-8 for good (the context stays in error), so a character
// UTF-8 cannot hold (a surrogate, or beyond U+10FFFF) becomes U+FFFD, and U+0000 nothing.
std::string Utf8Of(char32_t c) {
    std::string out;
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c == 0) return out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
        out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

// The lines of a field's text: its own line breaks, then (with word wrap) breaks at the last
// space before a character that would take the line past `width`, as `advance` gives each
// character's width. Widths are summed as the line grows, so a long line costs its length.
template <typename Advance>
std::vector<std::u32string> LayOut(const std::u32string& text, bool wrap, double width, Advance advance) {
    std::vector<std::u32string> lines(1);
    double used = 0;
    for (char32_t c : text) {
        if (c == U'\n' || c == U'\r') {
            lines.emplace_back();
            used = 0;
            continue;
        }
        lines.back() += c;
        used += advance(c);
        if (!wrap || c == U' ' || used <= width) continue;
        const size_t space = lines.back().find_last_of(U' ');
        if (space == std::u32string::npos) continue;
        std::u32string rest = lines.back().substr(space + 1);
        lines.back().resize(space);
        used = 0;
        for (char32_t r : rest) used += advance(r);
        lines.push_back(std::move(rest));
    }
    return lines;
}

}  // namespace

std::shared_ptr<const Font> Painter::FontOf(uint16_t id) {
    size_t tagIndex = 0;
    const Tag* tag = movie_.Character(id, &tagIndex);
    return tag != nullptr && IsFontTag(tag->code) ? movie_.FontAt(tagIndex) : nullptr;
}

void Painter::DrawGlyph(const Shape& glyph, const Matrix& matrix, Rgba color, const ColorTransform& colors) {
    if (!matrix.Usable()) return;
    ColorTransform tint;
    for (int i = 0; i < 4; ++i) tint.mult[i] = 0;
    tint.add[0] = color.r;
    tint.add[1] = color.g;
    tint.add[2] = color.b;
    tint.add[3] = color.a;
    cairo_t* cairo = cairo_.get();
    cairo_save(cairo);
    const cairo_matrix_t m = ToCairo(matrix);
    cairo_set_matrix(cairo, &m);
    DrawShape(glyph, tint.Then(colors));
    cairo_restore(cairo);
}

double Painter::DeviceText(const std::string& utf8, const Font* font, double height, double x, double y, bool draw) {
    cairo_t* cairo = cairo_.get();
    cairo_select_font_face(cairo, FamilyOf(font),
                           font != nullptr && font->italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font != nullptr && font->bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo, height);
    cairo_text_extents_t extents;
    cairo_text_extents(cairo, utf8.c_str(), &extents);
    if (draw && !utf8.empty()) {
        // The glyphs' outlines are cairo's work: about a pixel row per glyph row each.
        double px = 0, py = height;
        cairo_user_to_device_distance(cairo, &px, &py);
        if (!Afford(double(utf8.size()) * std::max(1.0, std::hypot(px, py)) * 4)) return 0;
        edgesDrawn_ += utf8.size();
        cairo_move_to(cairo, x, y);
        cairo_show_text(cairo, utf8.c_str());
    }
    return extents.x_advance;
}

void Painter::DrawStaticText(const Tag& tag, const Matrix& matrix, const ColorTransform& colors) {
    const std::optional<StaticText> text = ParseStaticText(tag.code, tag.data);
    if (!text) return;
    const Matrix toText = text->matrix.Then(matrix);
    if (!toText.Usable()) return;
    cairo_t* cairo = cairo_.get();
    for (const TextRun& run : text->runs) {
        const std::shared_ptr<const Font> font = FontOf(run.fontId);
        if (!font) continue;
        const double scale = run.height / font->unitsPerEm;
        int32_t x = run.x;
        for (const GlyphEntry& entry : run.glyphs) {
            if (OutOfTime()) return;
            const Matrix place{scale, 0, 0, scale, double(x), double(run.y)};
            if (entry.index < font->glyphs.size() && font->glyphs[entry.index].edgeCount > 0) {
                DrawGlyph(font->glyphs[entry.index], place.Then(toText), run.color, colors);
            } else if (entry.index < font->codes.size()) {
                // A device font's glyph (no outline): its character in a system font.
                cairo_save(cairo);
                const cairo_matrix_t m = ToCairo(toText);
                cairo_set_matrix(cairo, &m);
                const Rgba c = colors.Apply(run.color);
                cairo_set_source_rgba(cairo, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
                DeviceText(Utf8Of(font->codes[entry.index]), font.get(), run.height, x, run.y, true);
                cairo_restore(cairo);
            }
            x += entry.advance;
        }
    }
}

void Painter::DrawEditText(const Tag& tag, const Matrix& matrix, const ColorTransform& colors) {
    const std::optional<EditText> field = ParseEditText(tag.data);
    if (!field) return;
    cairo_t* cairo = cairo_.get();
    cairo_save(cairo);
    const cairo_matrix_t m = ToCairo(matrix);
    cairo_set_matrix(cairo, &m);
    const Rect& box = field->bounds;
    cairo_rectangle(cairo, box.xMin, box.yMin, double(box.Width()), double(box.Height()));
    if (field->border) {
        // A white field with a black hairline around it.
        const Rgba white = colors.Apply(Rgba{255, 255, 255, 255}), black = colors.Apply(Rgba{0, 0, 0, 255});
        cairo_set_source_rgba(cairo, white.r / 255.0, white.g / 255.0, white.b / 255.0, white.a / 255.0);
        cairo_fill_preserve(cairo);
        cairo_set_source_rgba(cairo, black.r / 255.0, black.g / 255.0, black.b / 255.0, black.a / 255.0);
        double px = 1, py = 0;
        cairo_device_to_user_distance(cairo, &px, &py);
        cairo_set_line_width(cairo, std::hypot(px, py));
        cairo_stroke_preserve(cairo);
    }
    cairo_clip(cairo);
    std::u32string text = DecodeUtf8(field->text, kMaxTextGlyphs);
    if (field->password) std::fill(text.begin(), text.end(), U'*');
    const std::shared_ptr<const Font> font = field->hasFont ? FontOf(field->fontId) : nullptr;
    const bool outlines =
        field->useOutlines && font &&
        std::any_of(font->glyphs.begin(), font->glyphs.end(), [](const Shape& g) { return g.edgeCount > 0; });
    const double height = field->height, scale = font ? height / font->unitsPerEm : 0;
    // A glyph's advance: the font's layout, else its outline's right edge.
    auto advance = [&](char32_t c) {
        const int glyph = c < 0x10000 ? font->GlyphOf(static_cast<uint16_t>(c)) : -1;
        if (glyph < 0) return height / 2;
        if (size_t(glyph) < font->advances.size()) return font->advances[glyph] * scale;
        return std::max(0, font->glyphs[glyph].bounds.xMax) * scale;
    };
    auto measure = [&](const std::u32string& piece) {
        if (outlines) {
            double width = 0;
            for (char32_t c : piece) width += advance(c);
            return width;
        }
        std::string utf8;
        for (char32_t c : piece) utf8 += Utf8Of(c);
        return DeviceText(utf8, font.get(), height, 0, 0, false);
    };
    auto characterWidth = [&](char32_t c) { return outlines ? advance(c) : measure(std::u32string(1, c)); };
    const double left = box.xMin + kGutter + field->leftMargin + field->indent;
    const double width = double(box.Width()) - 2 * kGutter - field->leftMargin - field->rightMargin;
    const std::vector<std::u32string> lines = LayOut(text, field->wordWrap && field->multiline, width, characterWidth);
    const bool layout = outlines && (font->ascent != 0 || font->descent != 0);
    const double ascent = layout ? font->ascent * scale : height * 0.9;
    const double lineHeight = (layout ? (font->ascent + font->descent) * scale : height * 1.15) + field->leading;
    const Rgba color = colors.Apply(field->color);
    cairo_set_source_rgba(cairo, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
    double y = box.yMin + kGutter + ascent;
    for (const std::u32string& line : lines) {
        if (OutOfTime() || y - ascent > box.yMax) break;
        const double free = width - measure(line);
        double x = left + (field->align == 1 ? free : field->align == 2 ? free / 2 : 0);
        if (outlines) {
            for (char32_t c : line) {
                const int glyph = c < 0x10000 ? font->GlyphOf(static_cast<uint16_t>(c)) : -1;
                if (glyph >= 0)
                    DrawGlyph(font->glyphs[glyph], Matrix{scale, 0, 0, scale, x, y}.Then(matrix), field->color, colors);
                x += advance(c);
            }
        } else {
            std::string utf8;
            for (char32_t c : line) utf8 += Utf8Of(c);
            DeviceText(utf8, font.get(), height, x, y, true);
        }
        y += lineHeight;
    }
    cairo_restore(cairo);
}

}  // namespace swf
