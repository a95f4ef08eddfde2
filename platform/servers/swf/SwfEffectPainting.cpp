// Blend modes and filters. An object with either is drawn into a group of its own (cut to its
// extent and what its filters spread, when that is known), its filters are applied to the
// group's pixels in order, and the group is composited with the blend mode's operator. Groups
// per frame, their size and the pixels filters go through are bounded (SwfLimits.h); beyond
// them objects are drawn plainly.
#include <algorithm>
#include <cmath>

#include "SwfEffects.h"
#include "SwfPainter.h"

namespace swf {
namespace {

enum BlendMode : uint8_t {
    kLayer = 2,
    kMultiply,
    kScreen,
    kLighten,
    kDarken,
    kDifference,
    kAdd,
    kSubtract,
    kInvert,
    kAlpha,
    kErase,
    kOverlay,
    kHardLight,
};

cairo_operator_t OperatorOf(uint8_t mode) {
    switch (mode) {
        case kMultiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case kScreen:
            return CAIRO_OPERATOR_SCREEN;
        case kLighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case kDarken:
            return CAIRO_OPERATOR_DARKEN;
        case kDifference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case kAdd:
            return CAIRO_OPERATOR_ADD;
        case kAlpha:
            return CAIRO_OPERATOR_DEST_IN;
        case kErase:
            return CAIRO_OPERATOR_DEST_OUT;
        case kOverlay:
            return CAIRO_OPERATOR_OVERLAY;
        case kHardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        default:
            return CAIRO_OPERATOR_OVER;
    }
}

bool IsShadow(const Filter& f) {
    return f.kind == Filter::Kind::DropShadow || f.kind == Filter::Kind::Glow ||
           (f.kind == Filter::Kind::GradientGlow && !f.gradient.empty());
}

}  // namespace

void Painter::DrawWithEffects(const DisplayObject& object, const Matrix& matrix, const ColorTransform& colors,
                              int nesting) {
    const uint8_t mode = object.blendMode;
    // Alpha and erase act on the layer they are drawn in; outside a layer they show nothing.
    if ((mode == kAlpha || mode == kErase) && layersOpen_ == 0) return;
    if (groupsUsed_ >= kMaxFrameGroups) {
        DrawCharacter(object, matrix, colors, nesting);
        return;
    }
    ++groupsUsed_;
    cairo_t* cairo = cairo_.get();
    cairo_save(cairo);
    const double pixel = stageScale_ * 20;  // device pixels per stage pixel
    double margin = 2;
    for (const Filter& f : object.filters) {
        margin +=
            (std::max(f.blurX, f.blurY) * std::clamp(f.passes, 1, kMaxBlurPasses) + std::fabs(f.distance)) * pixel;
    }
    double box[4];
    if (mode != kAlpha && mode != kErase && ShapeExtent(object, matrix, box)) {
        cairo_rectangle(cairo, box[0] - margin, box[1] - margin, box[2] - box[0] + 2 * margin,
                        box[3] - box[1] + 2 * margin);
        cairo_clip(cairo);
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cairo, &x0, &y0, &x1, &y1);
    if ((x1 - x0) * (y1 - y0) > kMaxGroupPixels) {
        cairo_restore(cairo);
        DrawCharacter(object, matrix, colors, nesting);
        return;
    }
    cairo_push_group(cairo);
    layersOpen_ += mode == kLayer;
    DrawCharacter(object, matrix, colors, nesting);
    layersOpen_ -= mode == kLayer;
    PatternPtr content(cairo_pop_group(cairo));
    for (const Filter& f : object.filters) {
        if (OutOfTime()) break;
        content = ApplyFilter(std::move(content), f);
    }
    cairo_surface_t* surface = nullptr;
    if (mode == kSubtract && cairo_pattern_get_surface(content.get(), &surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_t* target = cairo_get_group_target(cairo);
        double cx = 0, cy = 0, tx = 0, ty = 0;
        cairo_surface_get_device_offset(surface, &cx, &cy);
        cairo_surface_get_device_offset(target, &tx, &ty);
        if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
            SubtractOnto(target, surface, static_cast<int>(tx - cx), static_cast<int>(ty - cy));
        }
    } else if (mode == kInvert) {
        cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_set_operator(cairo, CAIRO_OPERATOR_DIFFERENCE);
        cairo_mask(cairo, content.get());
    } else {
        cairo_set_source(cairo, content.get());
        cairo_set_operator(cairo, OperatorOf(mode));
        cairo_paint(cairo);
    }
    cairo_restore(cairo);
}

PatternPtr Painter::ApplyFilter(PatternPtr content, const Filter& f) {
    cairo_surface_t* surface = nullptr;
    if (cairo_pattern_get_surface(content.get(), &surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        return content;
    }
    const double pixels = double(cairo_image_surface_get_width(surface)) * cairo_image_surface_get_height(surface);
    const double work = f.kind == Filter::Kind::Convolution
                            ? pixels * double(f.cells.size())
                            : pixels * (1 + 2 * std::clamp(f.passes, 1, kMaxBlurPasses));
    if (filterPixels_ + work > kMaxFrameFilterPixels) return content;
    filterPixels_ += work;
    // Filter sizes are stage pixels; box radii are half the blur.
    const double pixel = stageScale_ * 20;
    const double rx = f.blurX / 2 * pixel, ry = f.blurY / 2 * pixel;
    if (f.kind == Filter::Kind::Blur) {
        BoxBlur(surface, rx, ry, f.passes);
        return content;
    }
    if (f.kind == Filter::Kind::ColorMatrix) {
        ApplyColorMatrix(surface, f.colorMatrix);
        return content;
    }
    if (f.kind == Filter::Kind::Convolution) {
        Convolve(surface, f);
        return content;
    }
    // A gradient bevel runs from its shadow's colour (the gradient's start) to its highlight's
    // (its end); it is drawn as a bevel of those two colours.
    const bool gradientBevel = f.kind == Filter::Kind::GradientBevel && !f.gradient.empty();
    const bool bevel = f.kind == Filter::Kind::Bevel || gradientBevel;
    if (!IsShadow(f) && !bevel) return content;
    const bool glow = f.kind == Filter::Kind::Glow;
    // A shadow moved past the group's size shows nothing of it.
    const double reach = cairo_image_surface_get_width(surface) + cairo_image_surface_get_height(surface);
    auto shift = [&](double d) {
        return glow ? 0 : static_cast<int>(std::lround(std::clamp(d * f.distance * pixel, -reach, reach)));
    };
    const int dx = shift(std::cos(f.angle)), dy = shift(std::sin(f.angle));
    // Composed as plain pixel grids; the result takes the content's place and offset.
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(surface, &ox, &oy);
    cairo_surface_set_device_offset(surface, 0, 0);
    // A bevel is drawn inside its object: the highlight where the object's inverse alpha moved
    // along the angle falls on it, the shadow where it falls moved the other way.
    Filter shadowFilter = f, highlightFilter = f;
    shadowFilter.inner = highlightFilter.inner = f.inner || bevel;
    highlightFilter.color = f.highlight;
    if (gradientBevel) {
        shadowFilter.kind = highlightFilter.kind = Filter::Kind::Bevel;
        shadowFilter.gradient.clear();
        highlightFilter.gradient.clear();
        shadowFilter.color = f.gradient.front().color;
        highlightFilter.color = f.gradient.back().color;
    }
    SurfacePtr shadow = MakeShadow(surface, shadowFilter, rx, ry, bevel ? -dx : dx, bevel ? -dy : dy);
    SurfacePtr highlight = bevel ? MakeShadow(surface, highlightFilter, rx, ry, dx, dy) : nullptr;
    SurfacePtr result = MakeSurface(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    const bool made = shadow && result && (!bevel || highlight);
    if (made) {
        ContextPtr c(cairo_create(result.get()));
        auto paint = [&](cairo_surface_t* layer, cairo_operator_t op) {
            if (layer == nullptr) return;
            cairo_set_operator(c.get(), op);
            cairo_set_source_surface(c.get(), layer, 0, 0);
            cairo_paint(c.get());
        };
        if (shadowFilter.inner && !f.knockout) {
            // The object, with its shadows over it inside it only.
            paint(surface, CAIRO_OPERATOR_OVER);
            paint(highlight.get(), CAIRO_OPERATOR_ATOP);
            paint(shadow.get(), CAIRO_OPERATOR_ATOP);
        } else if (shadowFilter.inner) {
            // Knocked out: the shadows alone, inside the object.
            paint(highlight.get(), CAIRO_OPERATOR_OVER);
            paint(shadow.get(), CAIRO_OPERATOR_OVER);
            paint(surface, CAIRO_OPERATOR_DEST_IN);
        } else {
            // Outside: the shadow under the object, or (knocked out) where the object is not.
            paint(shadow.get(), CAIRO_OPERATOR_OVER);
            if (f.knockout || f.compositeSource) {
                paint(surface, f.knockout ? CAIRO_OPERATOR_DEST_OUT : CAIRO_OPERATOR_OVER);
            }
        }
    }
    cairo_surface_set_device_offset(surface, ox, oy);
    if (!made) return content;
    cairo_surface_flush(result.get());
    cairo_surface_set_device_offset(result.get(), ox, oy);
    PatternPtr filtered(cairo_pattern_create_for_surface(result.get()));
    cairo_matrix_t m;
    cairo_pattern_get_matrix(content.get(), &m);
    cairo_pattern_set_matrix(filtered.get(), &m);
    return filtered;
}

}  // namespace swf
