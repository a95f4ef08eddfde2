// Draws a thumbnail with its adornment, as the configuration tool's previews show it: the picture
// keeps its proportions and the whole stays within the thumbnail's longer edge.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/picture.h"
#include "platform/sysinfo.h"
#include "platform/unique.h"
#include "shellclient/Adornment.h"

namespace peekora {
namespace {

// Deleters that let unique_ptr release cairo objects on every return path.
struct SurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextFree {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;

// The bitmap's pixels premultiplied into a new image surface, top row first.
Surface SurfaceOfBitmap(HBITMAP bitmap) {
    Picture picture;
    // Either side above 4096 is refused. The bgra data is then read as packed rows of four bytes
    // each, top row first.
    if (!PictureFromBitmap(bitmap, &picture) || picture.width > 4096 || picture.height > 4096) return nullptr;
    const int width = static_cast<int>(picture.width), height = static_cast<int>(picture.height);
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // cairo gives an error surface rather than null, so the status is what reveals a failure.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Flushed before the pixels are written directly, and marked dirty after, as cairo requires.
    cairo_surface_flush(surface.get());
    auto* out = cairo_image_surface_get_data(surface.get());
    // A row may be longer than width*4 bytes, so every row is addressed by the stride.
    const int stride = cairo_image_surface_get_stride(surface.get());
    const BYTE* in = picture.bgra.data();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x, in += 4) {
            const uint32_t a = in[3];
            // Premultiplied with rounding: a channel of 200 under alpha 128 gives (25600+127)/255
            // = 100.
            const auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
            // ARGB32 is a native-order 32-bit word with alpha in the top byte, while the input
            // bytes come in the order B, G, R, A.
            row[x] = a << 24 | mul(in[2]) << 16 | mul(in[1]) << 8 | mul(in[0]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// A new bitmap with the surface's pixels, alpha made straight again.
HBITMAP BitmapOfSurface(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Picture picture;
    picture.width = static_cast<UINT>(cairo_image_surface_get_width(surface));
    picture.height = static_cast<UINT>(cairo_image_surface_get_height(surface));
    picture.bgra.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    BYTE* out = picture.bgra.data();
    for (UINT y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (UINT x = 0; x < picture.width; ++x, out += 4) {
            const uint32_t pixel = row[x], a = pixel >> 24;
            // Undoes the premultiply with rounding and a cap of 255: a channel of 100 under alpha
            // 128 gives (25500+64)/128 = 199. A pixel with alpha 0 becomes all zero.
            const auto straight = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
            out[0] = static_cast<BYTE>(straight(pixel & 0xFF));
            out[1] = static_cast<BYTE>(straight(pixel >> 8 & 0xFF));
            out[2] = static_cast<BYTE>(straight(pixel >> 16 & 0xFF));
            out[3] = static_cast<BYTE>(a);
        }
    }
    return BitmapFromPicture(picture);
}

// Colour channels are given from 0 to 255, and alpha from 0 to 1.
void Fill(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b, double a = 1.0) {
    cairo_set_source_rgba(cr, r / 255, g / 255, b / 255, a);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// Each call starts a new sub-path, so many holes build up in one path that a single fill paints.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The small file-type icon in the lower right corner: a page with a folded corner and a play mark,
// 13 by 16 units of a 48-unit thumbnail.
void DrawTypeIcon(cairo_t* cr, double width, double height) {
    // The icon is laid out in 1/48ths of the longer edge. At 96 pixels that is 2 per unit, giving
    // a 26 by 32 page with an 8-pixel fold, set 4 pixels from the right and 2 from the bottom. The
    // width never goes below 8 pixels.
    const double unit = std::max(width, height) / 48.0;
    const double w = std::max(8.0, 13 * unit), h = w * 16 / 13, fold = w * 4 / 13;
    const double x = width - w - 2 * unit, y = height - h - unit;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + w - fold, y);
    cairo_line_to(cr, x + w, y + fold);
    cairo_line_to(cr, x + w, y + h);
    cairo_line_to(cr, x, y + h);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 90.0 / 255, 90.0 / 255, 90.0 / 255);
    cairo_set_line_width(cr, std::max(1.0, unit * 0.6));
    cairo_stroke(cr);
    // Each unit of the 13-unit grid that places the play triangle.
    const double s = w / 13;
    cairo_move_to(cr, x + 4 * s, y + 6 * s);
    cairo_line_to(cr, x + 4 * s, y + 13 * s);
    cairo_line_to(cr, x + 10 * s, y + 9.5 * s);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 40.0 / 255, 110.0 / 255, 200.0 / 255);
    cairo_fill(cr);
}

// True only for version 6.0, which gets the white frame; other versions get a dark edge line.
bool WhitePhotoFrame() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExW(&version) && version.dwMajorVersion == 6 && version.dwMinorVersion == 0;
}

// Where the picture goes and how large the whole is, in the picture's own pixels: the border's
// margins around it (left, top, right, bottom).
struct Margins {
    double left = 0, top = 0, right = 0, bottom = 0;
};

Margins MarginsOf(BorderStyle border, double edge) {
    switch (border) {
        case BorderStyle::kDropShadow: {
            const double shadow = std::max(2.0, edge * 0.04);
            return {0, 0, shadow, shadow};
        }
        case BorderStyle::kPhotoFrame: {
            if (!WhitePhotoFrame()) {
                const double line = std::max(1.5, edge * 0.03);
                return {0, 0, line, line};
            }
            const double frame = std::max(2.0, edge * 0.06), shadow = std::max(1.0, edge * 0.03);
            return {frame, frame, frame + shadow, frame + shadow};
        }
        case BorderStyle::kVideoReel: {
            const double band = std::max(4.0, edge * 0.135), side = std::max(1.0, edge * 0.04);
            return {side, band, side, band};
        }
        case BorderStyle::kNone:
            break;
    }
    return {};
}

// The border behind the picture, whose rectangle is (x, y, w, h) in output pixels.
void DrawBorder(cairo_t* cr, BorderStyle border, const Margins& m, double x, double y, double w, double h) {
    switch (border) {
        case BorderStyle::kDropShadow:
            // A soft shadow: three offset layers, the furthest the faintest.
            for (int i = 3; i >= 1; --i) {
                // The offsets are a third, two thirds and all of the shadow width, drawn furthest
                // first. Each layer is 18% black, so the overlap near the picture comes out
                // darkest.
                const double offset = m.right * i / 3;
                Fill(cr, x + offset, y + offset, w, h, 0, 0, 0, 0.18);
            }
            break;
        case BorderStyle::kPhotoFrame:
            if (!WhitePhotoFrame()) {
                // A dark line along the right and bottom edges.
                Fill(cr, x + w, y + m.right, m.right, h, 40, 40, 40);
                Fill(cr, x + m.bottom, y + h, w, m.bottom, 40, 40, 40);
            } else {
                // The shadow width is the extra right margin that MarginsOf adds beyond the frame.
                const double shadow = m.right - m.left;
                const double fx = x - m.left, fy = y - m.top, fw = w + 2 * m.left, fh = h + 2 * m.top;
                for (int i = 3; i >= 1; --i) Fill(cr, fx + shadow * i / 3, fy + shadow * i / 3, fw, fh, 0, 0, 0, 0.12);
                Fill(cr, fx, fy, fw, fh, 255, 255, 255);
                cairo_set_source_rgb(cr, 200.0 / 255, 200.0 / 255, 200.0 / 255);
                cairo_set_line_width(cr, 1);
                // The half-pixel offset puts a 1-pixel line on pixel centres, so it stays sharp.
                cairo_rectangle(cr, fx + 0.5, fy + 0.5, fw - 1, fh - 1);
                cairo_stroke(cr);
            }
            break;
        case BorderStyle::kVideoReel: {
            // A film strip with a row of sprocket holes above and below the picture.
            const double sw = w + m.left + m.right, sh = h + m.top + m.bottom;
            // The strip fills the whole output from its origin, which relies on x and y being the
            // left and top margins, as AdornBitmap passes them.
            Fill(cr, 0, 0, sw, sh, 25, 25, 25);
            // Each hole is 46% of the band, and holes sit two hole widths apart. With a width of
            // 256 and a band of 30, the hole is 13.8, 8 holes fit, and the row starts at 24.5 so
            // it sits centred.
            const double hole = m.top * 0.46, step = hole * 2;
            const int count = std::max(1, static_cast<int>((sw - hole) / step));
            const double start = (sw - (count - 1) * step - hole) / 2;
            cairo_set_source_rgb(cr, 235.0 / 255, 235.0 / 255, 235.0 / 255);
            for (int i = 0; i < count; ++i) {
                const double hx = start + i * step;
                // Each hole is centred in its own band: the top band, and the band that ends at
                // the strip's bottom edge.
                RoundedRect(cr, hx, (m.top - hole) / 2, hole, hole, hole * 0.27);
                RoundedRect(cr, hx, sh - (m.bottom + hole) / 2, hole, hole, hole * 0.27);
            }
            cairo_fill(cr);
            break;
        }
        case BorderStyle::kNone:
            break;
    }
}

}  // namespace

HRESULT AdornBitmap(const Adornment& adornment, HBITMAP* bitmap) {
    if (!bitmap || !*bitmap) return E_INVALIDARG;
    // A plain adornment leaves the caller's bitmap unchanged.
    if (adornment.Plain()) return S_OK;
    const Surface picture = SurfaceOfBitmap(*bitmap);
    // An unreadable bitmap, or one above 4096 pixels a side, is refused here, and the caller keeps
    // the original.
    if (!picture) return E_INVALIDARG;
    const double width = cairo_image_surface_get_width(picture.get());
    const double height = cairo_image_surface_get_height(picture.get());
    const double edge = std::max(width, height);

    // The picture and its border, scaled together so that the whole keeps the picture's edge.
    const Margins m = MarginsOf(adornment.border, edge);
    const double wholeWidth = width + m.left + m.right, wholeHeight = height + m.top + m.bottom;
    // Scales so that the longer side of picture plus border equals the picture's longer edge. A
    // 256x192 picture with a drop shadow is 266.24x202.24 as a whole, giving a scale near 0.9615
    // and an output of 256x194.
    const double scale = edge / std::max(wholeWidth, wholeHeight);
    const int outWidth = std::max(1, static_cast<int>(std::lround(wholeWidth * scale)));
    const int outHeight = std::max(1, static_cast<int>(std::lround(wholeHeight * scale)));
    Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outWidth, outHeight));
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS) return E_OUTOFMEMORY;
    const Context cr(cairo_create(out.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return E_OUTOFMEMORY;

    // The margins are put in output pixels, which is what DrawBorder and the picture placement
    // use.
    const Margins scaled{m.left * scale, m.top * scale, m.right * scale, m.bottom * scale};
    const double x = scaled.left, y = scaled.top, w = width * scale, h = height * scale;
    DrawBorder(cr.get(), adornment.border, scaled, x, y, w, h);
    // Saving and restoring keeps the clip and scale from reaching the type icon drawn afterwards.
    cairo_save(cr.get());
    cairo_rectangle(cr.get(), x, y, w, h);
    cairo_clip(cr.get());
    cairo_translate(cr.get(), x, y);
    cairo_scale(cr.get(), scale, scale);
    cairo_set_source_surface(cr.get(), picture.get(), 0, 0);
    // Padding repeats the edge pixels when the filter samples past the picture, so its sides do
    // not fade into the clip.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_paint(cr.get());
    cairo_restore(cr.get());
    // The icon is sized and placed against the output, not the picture.
    if (adornment.typeIcon) DrawTypeIcon(cr.get(), outWidth, outHeight);
    // cairo keeps its first error on the context, so one check after all drawing covers every
    // step.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return E_OUTOFMEMORY;

    HBITMAP adorned = BitmapOfSurface(out.get());
    if (!adorned) return E_OUTOFMEMORY;
    // The old bitmap is deleted only once the new one exists; on any earlier failure, the caller
    // still holds the original.
    DeleteObject(*bitmap);
    *bitmap = adorned;
    return S_OK;
}

}  // namespace peekora
