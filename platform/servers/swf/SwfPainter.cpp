// The painter. Every matrix is checked before cairo sees it (a singular or non-finite matrix
// would put the cairo context into a lasting error state), and the edges, styles and cairo's work
// for one frame and the time are bounded.
#include "SwfPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "SwfGradient.h"
#include "SwfMovie.h"
#include "SwfPath.h"

namespace swf {
namespace {

// Copies the fields in order into cairo's xx, yx, xy, yy, x0, y0, so a point maps as (a*x + c*y +
// tx, b*x + d*y + ty), the same formula ShapeExtent applies to corners by hand.
cairo_matrix_t ToCairo(const Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return c;
}

void SetColor(cairo_t* cairo, Rgba color) {
    // Colour channels run 0 to 255 and cairo wants 0 to 1, unpremultiplied; cairo does the
    // premultiplying itself.
    cairo_set_source_rgba(cairo, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
}

// A copy of a premultiplied picture with the colour transform applied.
SurfacePtr TransformedCopy(cairo_surface_t* picture, const ColorTransform& colors) {
    const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
    SurfacePtr copy = MakeSurface(width, height);
    // If the copy cannot be allocated the result is null, and both callers then draw nothing for
    // that picture or fill.
    if (!copy) return nullptr;
    // Pending drawing is flushed before the raw pixel bytes are read or written directly.
    cairo_surface_flush(picture);
    cairo_surface_flush(copy.get());
    const uint8_t* in = cairo_image_surface_get_data(picture);
    uint8_t* out = cairo_image_surface_get_data(copy.get());
    const int inStride = cairo_image_surface_get_stride(picture),
              outStride = cairo_image_surface_get_stride(copy.get());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            // Each pixel is read as one native-order 32-bit word, with alpha in the top byte and
            // red, green and blue below it, as the copy loop expects.
            std::memcpy(&word, in + size_t(y) * inStride + x * 4, 4);
            const int a = word >> 24;
            Rgba straight;
            // Premultiplied channels are divided back out by alpha, e.g. red 64 at alpha 128 gives
            // 64*255/128 = 127, since the colour transform works on straight colour.
            if (a > 0) {
                straight = Rgba{static_cast<uint8_t>(((word >> 16) & 0xFF) * 255 / a),
                                static_cast<uint8_t>(((word >> 8) & 0xFF) * 255 / a),
                                static_cast<uint8_t>((word & 0xFF) * 255 / a), static_cast<uint8_t>(a)};
            } else {
                // A fully transparent pixel has no colour left to recover, so only its alpha is
                // set before the transform.
                straight.a = 0;
            }
            const Rgba c = colors.Apply(straight);
            // The transformed colour is premultiplied again, e.g. red 127 at alpha 128 gives
            // 127*128/255 = 63.
            const uint32_t result = (uint32_t{c.a} << 24) | (uint32_t(c.r * c.a / 255) << 16) |
                                    (uint32_t(c.g * c.a / 255) << 8) | uint32_t(c.b * c.a / 255);
            std::memcpy(out + size_t(y) * outStride + x * 4, &result, 4);
        }
    }
    // Marking the copy dirty tells cairo its pixels changed behind its back before it is used as a
    // source.
    cairo_surface_mark_dirty(copy.get());
    return copy;
}

}  // namespace

// The painter owns its own context on `target`, and the quality picks the antialiasing: none at
// Low, fast at Medium, good otherwise.
Painter::Painter(Movie& movie, cairo_surface_t* target, Quality quality, Deadline deadline)
    : movie_(movie), cairo_(cairo_create(target)), quality_(quality), deadline_(deadline) {
    cairo_set_antialias(cairo_.get(), quality == Quality::Low      ? CAIRO_ANTIALIAS_NONE
                                      : quality == Quality::Medium ? CAIRO_ANTIALIAS_FAST
                                                                   : CAIRO_ANTIALIAS_GOOD);
}

// Once any limit is passed `stopped_` stays true, so every later check on this painter also
// reports out of time.
bool Painter::OutOfTime() {
    if (!stopped_ && (edgesDrawn_ > kMaxFrameEdges || stylesSeen_ > kMaxFrameStyles || deadline_.Passed())) {
        stopped_ = true;
    }
    return stopped_;
}

bool Painter::Afford(double work) {
    // Written as !(sum <= limit) so that a NaN work estimate is refused too; refused work is not
    // added to `workDone_`.
    if (stopped_ || !(workDone_ + work <= kMaxFrameSegmentRows)) {
        stopped_ = true;
        return false;
    }
    workDone_ += work;
    return true;
}

bool Painter::DrawStage(const DisplayList& list, Rgba background, ScaleMode mode) {
    cairo_t* cairo = cairo_.get();
    // A context already in an error state draws nothing and reports failure.
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) return false;
    // SOURCE replaces the target's pixels, alpha included, so a translucent background is written
    // as it is rather than blended over the old picture; OVER is restored for the objects.
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    SetColor(cairo, background);
    cairo_paint(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);

    // The stage (in twips) onto the picture.
    const cairo_surface_t* target = cairo_get_target(cairo);
    const double width = cairo_image_surface_get_width(const_cast<cairo_surface_t*>(target));
    const double height = cairo_image_surface_get_height(const_cast<cairo_surface_t*>(target));
    const Rect& stage = movie_.Stage();
    // A stage with no positive size falls back to the picture's own size in twips (20 per pixel),
    // e.g. 400 pixels gives 8000 twips and a scale of 0.05.
    const double stageWidth = stage.Width() > 0 ? double(stage.Width()) : width * 20;
    const double stageHeight = stage.Height() > 0 ? double(stage.Height()) : height * 20;
    // By default each axis is stretched on its own; the smaller scale keeps the whole stage inside
    // the picture, the larger one covers the picture, and the fixed scale is one pixel per 20
    // twips.
    double sx = width / stageWidth, sy = height / stageHeight;
    if (mode == ScaleMode::ShowAll) sx = sy = std::min(sx, sy);
    if (mode == ScaleMode::NoBorder) sx = sy = std::max(sx, sy);
    if (mode == ScaleMode::NoScale) sx = sy = 1.0 / 20;
    // The geometric mean of both axes, e.g. sx 0.05 and sy 0.2 give 0.1.
    stageScale_ = std::sqrt(std::fabs(sx * sy));
    // The scaled stage is centred and its origin moved to the picture's corner, e.g. width 400,
    // stage 8000 twips at sx 0.04 leaves (400 - 320) / 2 = 40 pixels on each side.
    Matrix toPicture{sx,
                     0,
                     0,
                     sy,
                     (width - stageWidth * sx) / 2 - stage.xMin * sx,
                     (height - stageHeight * sy) / 2 - stage.yMin * sy};
    DrawList(list, toPicture, ColorTransform{}, 0);
    // A frame stopped by a limit reports false even though its partial drawing stays on the
    // target.
    return cairo_status(cairo) == CAIRO_STATUS_SUCCESS && !stopped_;
}

void Painter::DrawList(const DisplayList& list, const Matrix& parent, const ColorTransform& colors, int nesting) {
    DrawRange(list, list.begin(), list.end(), parent, colors, nesting);
}

void Painter::DrawRange(const DisplayList& list, DisplayList::const_iterator from, DisplayList::const_iterator to,
                        const Matrix& parent, const ColorTransform& colors, int nesting) {
    // The list is ordered by depth; `at` is moved on before the object is handled, so for a mask
    // it already points at the first object above it.
    for (auto at = from; at != to;) {
        if (OutOfTime()) return;
        const DisplayObject& object = at->second;
        const Matrix matrix = object.matrix.Then(parent);
        ++at;
        if (object.clipDepth == 0) {
            // Objects whose matrix fails Usable() are skipped, keeping cairo out of its lasting
            // error state.
            if (!matrix.Usable() || !object.visible) continue;
            // Blend modes 0 and 1 draw normally; any other mode or any filter goes through a group
            // of its own.
            if (object.blendMode > 1 || !object.filters.empty()) {
                DrawWithEffects(object, matrix, object.colorTransform.Then(colors), nesting);
            } else {
                DrawCharacter(object, matrix, object.colorTransform.Then(colors), nesting);
            }
            continue;
        }
        // A mask: the objects above it up to its clip depth (within this range) show through it.
        auto end = list.upper_bound(object.clipDepth);
        // The covered range never runs past the end of the range being drawn now, so a mask inside
        // a masked range cannot reach above it.
        if (to != list.end() && (end == list.end() || end->first > to->first)) end = to;
        // A clip depth at or below the mask's own depth would put `end` before `at`; the range is
        // then empty, so the loop never goes backwards.
        if (at == list.end() || (end != list.end() && end->first < at->first)) end = at;
        // Past the nesting limit, or with an unusable matrix, the covered objects are not drawn at
        // all; the mask itself is never drawn on its own either way.
        if (matrix.Usable() && masksOpen_ < kMaxNestedMasks) {
            DrawMasked(object, matrix, list, at, end, parent, colors, nesting);
        }
        // The covered objects are skipped here because only DrawMasked draws them.
        at = end;
    }
}

void Painter::DrawMasked(const DisplayObject& mask, const Matrix& matrix, const DisplayList& list,
                         DisplayList::const_iterator from, DisplayList::const_iterator to, const Matrix& parent,
                         const ColorTransform& colors, int nesting) {
    // With nothing above it a mask draws nothing.
    if (from == to) return;
    cairo_t* cairo = cairo_.get();
    cairo_save(cairo);
    ++masksOpen_;
    // Both groups are no larger than the mask when its extent is known.
    double box[4];
    // Clipping to the shape's box first keeps both groups no larger than the mask.
    if (ShapeExtent(mask, matrix, box)) {
        cairo_rectangle(cairo, box[0], box[1], box[2] - box[0], box[3] - box[1]);
        cairo_clip(cairo);
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // With no known extent the clip is whatever was already in force, often the whole picture.
    cairo_clip_extents(cairo, &x0, &y0, &x1, &y1);
    // A clip of e.g. 4000 by 3000 pixels is 12 million pixels; past the limit the covered objects
    // are drawn unmasked, cut only to the box, and the counter and save are undone on this path
    // too.
    if ((x1 - x0) * (y1 - y0) > kMaxGroupPixels) {
        // Too large for its groups: what it covers is drawn cut to its box only.
        DrawRange(list, from, to, parent, colors, nesting);
        --masksOpen_;
        cairo_restore(cairo);
        return;
    }
    // A mask is its outlines, whatever its colours: every fill is drawn opaque.
    ColorTransform opaque;
    // Multiplying alpha by 0 and adding 255 makes every fill opaque, and the alpha-only group
    // keeps just its coverage.
    opaque.mult[3] = 0;
    opaque.add[3] = 255;
    cairo_push_group_with_content(cairo, CAIRO_CONTENT_ALPHA);
    DrawCharacter(mask, matrix, opaque, nesting);
    PatternPtr shape(cairo_pop_group(cairo));
    cairo_push_group(cairo);
    DrawRange(list, from, to, parent, colors, nesting);
    // The covered objects become the source and cairo_mask paints them only where the mask's
    // coverage is.
    cairo_pop_group_to_source(cairo);
    cairo_mask(cairo, shape.get());
    --masksOpen_;
    cairo_restore(cairo);
}

bool Painter::ShapeExtent(const DisplayObject& object, const Matrix& matrix, double box[4]) {
    size_t tagIndex = 0;
    const Tag* tag = movie_.Character(object.characterId, &tagIndex);
    // Only shapes and morph shapes have bounds; `ratio` picks the morph's in-between shape.
    if (tag == nullptr || !(IsShapeTag(tag->code) || IsMorphTag(tag->code))) return false;
    const std::shared_ptr<const Shape> shape = movie_.ShapeAt(tagIndex, object.ratio);
    if (!shape) return false;
    const Rect& r = shape->bounds;
    // Starting from the infinities lets the first corner set the box.
    box[0] = box[1] = INFINITY;
    box[2] = box[3] = -INFINITY;
    // All four corners are mapped, since a rotated or skewed matrix can put any of them at the
    // box's edge.
    for (const auto& [x, y] : {std::pair{r.xMin, r.yMin}, {r.xMax, r.yMin}, {r.xMin, r.yMax}, {r.xMax, r.yMax}}) {
        const double dx = matrix.a * x + matrix.c * y + matrix.tx, dy = matrix.b * x + matrix.d * y + matrix.ty;
        box[0] = std::min(box[0], dx);
        box[1] = std::min(box[1], dy);
        box[2] = std::max(box[2], dx);
        box[3] = std::max(box[3], dy);
    }
    // A pixel of room for antialiased edges and thin lines beyond the bounds.
    box[0] = std::floor(box[0]) - 1;
    box[1] = std::floor(box[1]) - 1;
    box[2] = std::ceil(box[2]) + 1;
    box[3] = std::ceil(box[3]) + 1;
    // An overflowing transform gives infinite or NaN bounds; false then leaves the mask's groups
    // unclipped by a box.
    return std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) && std::isfinite(box[3]);
}

void Painter::DrawCharacter(const DisplayObject& object, const Matrix& matrix, const ColorTransform& colors,
                            int nesting) {
    size_t tagIndex = 0;
    const Tag* tag = movie_.Character(object.characterId, &tagIndex);
    // An id that names no character draws nothing.
    if (tag == nullptr) return;
    cairo_t* cairo = cairo_.get();
    switch (tag->code) {
        case kDefineShape:
        case kDefineShape2:
        case kDefineShape3:
        case kDefineShape4:
        case kDefineMorphShape:
        case kDefineMorphShape2: {
            const std::shared_ptr<const Shape> shape = movie_.ShapeAt(tagIndex, object.ratio);
            if (!shape) return;
            // The save and restore keep the shape's matrix from reaching its siblings.
            cairo_save(cairo);
            const cairo_matrix_t m = ToCairo(matrix);
            cairo_set_matrix(cairo, &m);
            DrawShape(*shape, colors);
            cairo_restore(cairo);
            return;
        }
        case kDefineText:
        case kDefineText2:
            DrawStaticText(*tag, matrix, colors);
            return;
        case kDefineEditText:
            DrawEditText(*tag, matrix, colors);
            return;
        case kDefineFont:
        case kDefineFont2:
        case kDefineFont3:
            // Fonts are drawn only through the text that uses them.
            return;
        case kDefineSprite:
        case kDefineButton:
        case kDefineButton2:
            // The sprite's own list is drawn with this object's matrix and colours as its
            // parent's; the nesting limit ends a sprite that contains itself.
            if (nesting < kMaxSpriteNesting) DrawList(*movie_.SpriteAt(tagIndex), matrix, colors, nesting + 1);
            return;
        case kDefineVideoStream: {
            VideoStreamInfo info;
            // The tag's first two bytes are skipped before its fields are read.
            ReadVideoStreamInfo(tag->data.subspan(2), &info);
            cairo_surface_t* picture = movie_.VideoPictureAt(tagIndex, object.ratio, deadline_);
            if (picture == nullptr) return;
            // The declared video size is preferred, else the picture's own pixels; either is
            // turned into twips at 20 per pixel.
            const double w = info.width > 0 ? info.width : cairo_image_surface_get_width(picture);
            const double h = info.height > 0 ? info.height : cairo_image_surface_get_height(picture);
            cairo_save(cairo);
            const cairo_matrix_t m = ToCairo(matrix);
            cairo_set_matrix(cairo, &m);
            // Video is smoothed when the stream asks for it or at any quality above Low.
            DrawPicture(picture, w * 20, h * 20, colors, info.smoothing || quality_ != Quality::Low);
            cairo_restore(cairo);
            return;
        }
        default: {
            // A bitmap placed as it is: one pixel is 20 twips.
            cairo_surface_t* picture = movie_.BitmapAt(tagIndex);
            if (picture == nullptr) return;
            cairo_save(cairo);
            const cairo_matrix_t m = ToCairo(matrix);
            cairo_set_matrix(cairo, &m);
            DrawPicture(picture, cairo_image_surface_get_width(picture) * 20.0,
                        cairo_image_surface_get_height(picture) * 20.0, colors, quality_ != Quality::Low);
            cairo_restore(cairo);
            return;
        }
    }
}

void Painter::DrawPicture(cairo_surface_t* picture, double width, double height, const ColorTransform& colors,
                          bool smooth) {
    cairo_t* cairo = cairo_.get();
    SurfacePtr transformed;
    // A non-identity colour transform needs a recoloured copy; if it cannot be made, nothing is
    // drawn.
    if (!colors.IsIdentity()) {
        transformed = TransformedCopy(picture, colors);
        if (!transformed) return;
        picture = transformed.get();
    }
    const double pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    // Scales so that the picture's pixel grid spans width by height user units, e.g. 100 pixels
    // into 2000 twips is a scale of 20; the caller's restore undoes it.
    cairo_scale(cairo, width / pw, height / ph);
    cairo_set_source_surface(cairo, picture, 0, 0);
    // NEAREST keeps pixels blocky when smoothing is off.
    cairo_pattern_set_filter(cairo_get_source(cairo), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cairo, 0, 0, pw, ph);
    cairo_fill(cairo);
}

bool Painter::SetFillSource(const FillStyle& fill, const ColorTransform& colors) {
    cairo_t* cairo = cairo_.get();
    if (fill.kind == FillStyle::Kind::Solid) {
        SetColor(cairo, colors.Apply(fill.color));
        return true;
    }
    // The fill matrix maps pattern space to shape space, while cairo's pattern matrix maps user
    // space to pattern space, so it must be usable and is inverted.
    if (!fill.matrix.Usable()) return false;
    cairo_matrix_t toPattern = ToCairo(fill.matrix);
    if (cairo_matrix_invert(&toPattern) != CAIRO_STATUS_SUCCESS) return false;
    PatternPtr pattern;
    SurfacePtr transformed;
    if (fill.kind == FillStyle::Kind::Bitmap) {
        size_t tagIndex = 0;
        const Tag* tag = movie_.Character(fill.bitmapId, &tagIndex);
        cairo_surface_t* picture = tag != nullptr ? movie_.BitmapAt(tagIndex) : nullptr;
        if (picture == nullptr) return false;
        if (!colors.IsIdentity()) {
            transformed = TransformedCopy(picture, colors);
            if (!transformed) return false;
            picture = transformed.get();
        }
        pattern.reset(cairo_pattern_create_for_surface(picture));
        // A non-repeating bitmap pads, carrying its edge pixels outwards instead of leaving it
        // transparent.
        cairo_pattern_set_extend(pattern.get(), fill.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern.get(),
                                 fill.smooth && quality_ != Quality::Low ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    } else {
        // The gradient is built with the inverted matrix already set, so it returns before the
        // bitmap-only steps below.
        pattern = MakeGradientPattern(fill, colors, toPattern);
        if (!pattern) return false;
        cairo_set_source(cairo, pattern.get());
        return true;
    }
    cairo_pattern_set_matrix(pattern.get(), &toPattern);
    // A pattern in an error state is never set as the source.
    if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_set_source(cairo, pattern.get());
    return true;
}

void Painter::DrawShape(const Shape& shape, const ColorTransform& colors) {
    cairo_t* cairo = cairo_.get();
    cairo_set_fill_rule(cairo, shape.nonZeroWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // Styles are counted up front, so a shape with too many styles stops the frame at the next
    // OutOfTime check.
    stylesSeen_ += shape.StyleCount();
    cairo_matrix_t toDevice;
    // The current matrix (shape to device) and the target size feed the work estimates for each
    // fill and line.
    cairo_get_matrix(cairo, &toDevice);
    const double tolerance = cairo_get_tolerance(cairo);
    cairo_surface_t* target = cairo_get_target(cairo);
    const double width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    // Fills are drawn before lines, so every line lies over every fill of the shape.
    for (size_t i = 0; i < shape.fills.size() && !OutOfTime(); ++i) {
        const std::vector<Edge>& edges = shape.fillEdges[i];
        if (edges.empty()) continue;
        // The estimate is taken before drawing; a refusal ends this shape and, through `stopped_`,
        // the frame.
        if (!Afford(FillWork(edges, toDevice, tolerance, width, height))) return;
        // A fill that cannot be set up is skipped, though its work has already been counted.
        if (!SetFillSource(shape.fills[i], colors)) continue;
        edgesDrawn_ += edges.size();
        cairo_new_path(cairo);
        AddOutlines(cairo, edges);
        cairo_fill(cairo);
    }
    for (size_t i = 0; i < shape.lines.size() && !OutOfTime(); ++i) {
        const std::vector<Edge>& edges = shape.lineEdges[i];
        if (edges.empty()) continue;
        edgesDrawn_ += edges.size();
        const LineStyle& line = shape.lines[i];
        // The width in device pixels: a non-scaling line keeps the stage's scale along the axes
        // it does not scale, and every line is at least one pixel wide, as a hairline is.
        const double scaleX = std::hypot(toDevice.xx, toDevice.yx), scaleY = std::hypot(toDevice.xy, toDevice.yy);
        // Both axes non-scaling use the stage's scale; one axis mixes it with the other's, e.g.
        // scaleX 0.1, scaleY 0.05, stage 0.05 and no horizontal scaling give min(0.05, 0.025) =
        // 0.025; 0 marks an ordinary line.
        const double along = line.noHScale && line.noVScale ? stageScale_
                             : line.noHScale                ? std::min(scaleY, stageScale_ * scaleY / scaleX)
                             : line.noVScale                ? std::min(scaleX, stageScale_ * scaleX / scaleY)
                                                            : 0;
        const bool nonScaling = along > 0;
        const double deviceWidth = std::max(1.0, line.width * along);
        double px = 1, py = 0;
        // One device pixel measured in user units; under a scale of 0.05 this is 20 twips, so a
        // zero-width line still strokes one pixel wide.
        cairo_device_to_user_distance(cairo, &px, &py);
        const double userWidth = std::max<double>(line.width, std::hypot(px, py));
        const double maxScale = std::max(scaleX, scaleY);
        // The estimate needs the pen width in user units, so a device width is divided by the
        // larger axis scale.
        if (!Afford(StrokeWork(edges, toDevice, tolerance, width, height,
                               nonScaling ? deviceWidth / maxScale : userWidth))) {
            return;
        }
        if (line.fill) {
            // A line whose fill cannot be set up is not stroked.
            if (!SetFillSource(*line.fill, colors)) continue;
        } else {
            SetColor(cairo, colors.Apply(line.color));
        }
        cairo_set_line_cap(cairo, line.startCap == LineStyle::NoCap       ? CAIRO_LINE_CAP_BUTT
                                  : line.startCap == LineStyle::SquareCap ? CAIRO_LINE_CAP_SQUARE
                                                                          : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cairo, line.join == LineStyle::BevelJoin   ? CAIRO_LINE_JOIN_BEVEL
                                   : line.join == LineStyle::MiterJoin ? CAIRO_LINE_JOIN_MITER
                                                                       : CAIRO_LINE_JOIN_ROUND);
        cairo_set_miter_limit(cairo, line.miterLimit);
        cairo_new_path(cairo);
        AddStrokes(cairo, edges, line.noClose);
        if (nonScaling) {
            // The path stays where it is; only the pen is measured in device pixels.
            cairo_identity_matrix(cairo);
            cairo_set_line_width(cairo, deviceWidth);
            cairo_stroke(cairo);
            // The shape's matrix is put back for the next line's path.
            cairo_set_matrix(cairo, &toDevice);
        } else {
            cairo_set_line_width(cairo, userWidth);
            cairo_stroke(cairo);
        }
    }
}

}  // namespace swf
