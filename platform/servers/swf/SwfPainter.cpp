// The painter. Every matrix is checked before cairo sees it (a singular or non-finite matrix
// would put the cairo context into a lasting error state), and the edges, styles and cairo's work
// for one frame and the time are bounded.
#include "SwfPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "SwfMovie.h"

namespace swf {
namespace {

cairo_matrix_t ToCairo(const Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return c;
}

void SetColor(cairo_t* cairo, Rgba color) {
    cairo_set_source_rgba(cairo, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
}

uint64_t PointKey(int32_t x, int32_t y) {
    return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(y);
}

void AddSegment(cairo_t* cairo, const Edge& edge) {
    if (!edge.curve) {
        cairo_line_to(cairo, edge.x1, edge.y1);
        return;
    }
    // The quadratic curve as the cubic cairo draws.
    double x0 = 0, y0 = 0;
    cairo_get_current_point(cairo, &x0, &y0);
    cairo_curve_to(cairo, x0 + 2.0 / 3 * (edge.cx - x0), y0 + 2.0 / 3 * (edge.cy - y0),
                   edge.x1 + 2.0 / 3 * (edge.cx - edge.x1), edge.y1 + 2.0 / 3 * (edge.cy - edge.y1), edge.x1, edge.y1);
}

// Joins a fill's edges head to tail into outlines and adds them to the path. The edges are
// grouped by start point (in their own order within a group), and each group is used up from its
// front, so that many edges starting at one point are each looked at once.
void AddOutlines(cairo_t* cairo, const std::vector<Edge>& edges) {
    std::vector<std::pair<uint64_t, size_t>> byStart(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) byStart[i] = {PointKey(edges[i].x0, edges[i].y0), i};
    std::sort(byStart.begin(), byStart.end());
    // Start point -> position in `byStart` of the group's first edge not yet used.
    std::unordered_map<uint64_t, size_t> unused;
    unused.reserve(edges.size());
    for (size_t at = byStart.size(); at-- > 0;) unused[byStart[at].first] = at;
    std::vector<bool> used(edges.size(), false);
    auto takeFrom = [&](uint64_t key) {
        const auto group = unused.find(key);
        if (group == unused.end()) return edges.size();
        size_t& at = group->second;
        while (at < byStart.size() && byStart[at].first == key && used[byStart[at].second]) ++at;
        if (at == byStart.size() || byStart[at].first != key) return edges.size();
        return byStart[at++].second;
    };
    for (size_t first = 0; first < edges.size(); ++first) {
        if (used[first]) continue;
        cairo_move_to(cairo, edges[first].x0, edges[first].y0);
        size_t current = first;
        while (current != edges.size()) {
            used[current] = true;
            AddSegment(cairo, edges[current]);
            current = takeFrom(PointKey(edges[current].x1, edges[current].y1));
        }
        cairo_close_path(cairo);
    }
}

struct Point {
    double x, y;
};

Point ToDevice(const cairo_matrix_t& m, double x, double y) {
    cairo_matrix_transform_point(&m, &x, &y);
    return {x, y};
}

// An edge in device space; a straight edge has its control point on its start.
struct DeviceEdge {
    Point p0, c, p1;
    bool curve;
};

DeviceEdge EdgeToDevice(const Edge& edge, const cairo_matrix_t& m) {
    const Point p0 = ToDevice(m, edge.x0, edge.y0);
    return {p0, edge.curve ? ToDevice(m, edge.cx, edge.cy) : p0, ToDevice(m, edge.x1, edge.y1), edge.curve};
}

// Pixel rows of a `height`-row picture that the segment from a to b crosses.
double RowsCrossed(Point a, Point b, double height) {
    return std::max(0.0, std::min(std::max(a.y, b.y), height) - std::max(std::min(a.y, b.y), 0.0));
}

// Segments cairo makes of the edge, and the rows they cross (those of the control polygon, which
// holds the curve), with `margin` device pixels of line around it.
struct Flattened {
    double segments, rows;
};

Flattened Flatten(const DeviceEdge& e, double tolerance, double width, double height, double margin) {
    if (!e.curve) return {1, RowsCrossed(e.p0, e.p1, height)};
    const double left = std::min({e.p0.x, e.c.x, e.p1.x}) - margin, right = std::max({e.p0.x, e.c.x, e.p1.x}) + margin;
    const double top = std::min({e.p0.y, e.c.y, e.p1.y}) - margin, bottom = std::max({e.p0.y, e.c.y, e.p1.y}) + margin;
    if (right < 0 || left > width || bottom < 0 || top > height) return {1, 0};
    const double deviation = std::hypot(e.p0.x - 2 * e.c.x + e.p1.x, e.p0.y - 2 * e.c.y + e.p1.y) / 4;
    return {std::max(1.0, std::ceil(std::sqrt(deviation / tolerance))),
            RowsCrossed(e.p0, e.c, height) + RowsCrossed(e.c, e.p1, height)};
}

// The angle (0..pi) between two directions; 0 when either is a point.
double Turn(Point from, Point to) {
    const double cross = from.x * to.y - from.y * to.x, dot = from.x * to.x + from.y * to.y;
    return cross == 0 && dot == 0 ? 0 : std::fabs(std::atan2(cross, dot));
}

Point Direction(Point a, Point b) {
    return {b.x - a.x, b.y - a.y};
}

// A copy of a premultiplied picture with the colour transform applied.
SurfacePtr TransformedCopy(cairo_surface_t* picture, const ColorTransform& colors) {
    const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
    SurfacePtr copy = MakeSurface(width, height);
    if (!copy) return nullptr;
    cairo_surface_flush(picture);
    cairo_surface_flush(copy.get());
    const uint8_t* in = cairo_image_surface_get_data(picture);
    uint8_t* out = cairo_image_surface_get_data(copy.get());
    const int inStride = cairo_image_surface_get_stride(picture), outStride = cairo_image_surface_get_stride(copy.get());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, in + size_t(y) * inStride + x * 4, 4);
            const int a = word >> 24;
            Rgba straight;
            if (a > 0) {
                straight = Rgba{static_cast<uint8_t>(((word >> 16) & 0xFF) * 255 / a),
                                static_cast<uint8_t>(((word >> 8) & 0xFF) * 255 / a),
                                static_cast<uint8_t>((word & 0xFF) * 255 / a), static_cast<uint8_t>(a)};
            } else {
                straight.a = 0;
            }
            const Rgba c = colors.Apply(straight);
            const uint32_t result = (uint32_t{c.a} << 24) | (uint32_t(c.r * c.a / 255) << 16) |
                                    (uint32_t(c.g * c.a / 255) << 8) | uint32_t(c.b * c.a / 255);
            std::memcpy(out + size_t(y) * outStride + x * 4, &result, 4);
        }
    }
    cairo_surface_mark_dirty(copy.get());
    return copy;
}

cairo_extend_t ExtendOf(uint8_t spread) {
    return spread == 1 ? CAIRO_EXTEND_REFLECT : spread == 2 ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD;
}

}  // namespace

double FillWork(std::span<const Edge> edges, const cairo_matrix_t& toDevice, double tolerance, double width,
                double height) {
    double work = 0;
    for (const Edge& edge : edges) {
        const Flattened f = Flatten(EdgeToDevice(edge, toDevice), tolerance, width, height, 0);
        work += std::max(f.segments, f.rows);
    }
    return work;
}

double StrokeWork(std::span<const Edge> edges, const cairo_matrix_t& toDevice, double tolerance, double width,
                  double height, double lineWidth) {
    // The half width in device pixels along the matrix's longer axis, and the vertices of the
    // round pen cairo draws joins and caps with.
    const double scale = std::max(std::hypot(toDevice.xx, toDevice.yx), std::hypot(toDevice.xy, toDevice.yy));
    const double radius = lineWidth * scale / 2;
    const double pen = radius <= tolerance ? 4 : std::ceil(2 * M_PI / std::acos(1 - tolerance / radius));
    // A full turn of the pen: its vertices and the rows its edges cross.
    const double fullTurn = pen + 2 * std::min(2 * radius, height);
    double work = 0;
    bool connected = false;
    Point lastEnd{}, lastDirection{};
    for (const Edge& edge : edges) {
        const DeviceEdge e = EdgeToDevice(edge, toDevice);
        const Flattened f = Flatten(e, tolerance, width, height, radius);
        // Both sides of every segment, as wide as the line.
        work += 2 * (f.segments + f.rows + std::min(2 * radius, height));
        const Point start = Direction(e.p0, e.curve ? e.c : e.p1), end = Direction(e.curve ? e.c : e.p0, e.p1);
        double turn = e.curve ? Turn(start, end) : 0;
        if (connected && lastEnd.x == e.p0.x && lastEnd.y == e.p0.y) {
            turn += Turn(lastDirection, start) + 1 / pen;
        } else {
            turn += M_PI;  // two caps, half a turn each
        }
        work += fullTurn * turn / (2 * M_PI);
        connected = true;
        lastEnd = e.p1;
        lastDirection = end;
    }
    return work;
}

Painter::Painter(Movie& movie, cairo_surface_t* target, Quality quality, Deadline deadline)
    : movie_(movie), cairo_(cairo_create(target)), quality_(quality), deadline_(deadline) {
    cairo_set_antialias(cairo_.get(), quality == Quality::Low      ? CAIRO_ANTIALIAS_NONE
                                      : quality == Quality::Medium ? CAIRO_ANTIALIAS_FAST
                                                                   : CAIRO_ANTIALIAS_GOOD);
}

bool Painter::OutOfTime() {
    if (!stopped_ && (edgesDrawn_ > kMaxFrameEdges || stylesSeen_ > kMaxFrameStyles || deadline_.Passed())) {
        stopped_ = true;
    }
    return stopped_;
}

bool Painter::Afford(double work) {
    if (stopped_ || !(workDone_ + work <= kMaxFrameSegmentRows)) {
        stopped_ = true;
        return false;
    }
    workDone_ += work;
    return true;
}

bool Painter::DrawStage(const DisplayList& list, Rgba background, ScaleMode mode) {
    cairo_t* cairo = cairo_.get();
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) return false;
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    SetColor(cairo, background);
    cairo_paint(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);

    // The stage (in twips) onto the picture.
    const cairo_surface_t* target = cairo_get_target(cairo);
    const double width = cairo_image_surface_get_width(const_cast<cairo_surface_t*>(target));
    const double height = cairo_image_surface_get_height(const_cast<cairo_surface_t*>(target));
    const Rect& stage = movie_.Stage();
    const double stageWidth = stage.Width() > 0 ? double(stage.Width()) : width * 20;
    const double stageHeight = stage.Height() > 0 ? double(stage.Height()) : height * 20;
    double sx = width / stageWidth, sy = height / stageHeight;
    if (mode == ScaleMode::ShowAll) sx = sy = std::min(sx, sy);
    if (mode == ScaleMode::NoBorder) sx = sy = std::max(sx, sy);
    if (mode == ScaleMode::NoScale) sx = sy = 1.0 / 20;
    Matrix toPicture{sx, 0, 0, sy, (width - stageWidth * sx) / 2 - stage.xMin * sx,
                     (height - stageHeight * sy) / 2 - stage.yMin * sy};
    DrawList(list, toPicture, ColorTransform{}, 0);
    return cairo_status(cairo) == CAIRO_STATUS_SUCCESS && !stopped_;
}

void Painter::DrawList(const DisplayList& list, const Matrix& parent, const ColorTransform& colors, int nesting) {
    for (const auto& [depth, object] : list) {
        if (OutOfTime()) return;
        if (object.clipDepth != 0) continue;  // a mask, not content
        const Matrix matrix = object.matrix.Then(parent);
        if (!matrix.Usable()) continue;
        DrawCharacter(object, matrix, object.colorTransform.Then(colors), nesting);
    }
}

void Painter::DrawCharacter(const DisplayObject& object, const Matrix& matrix, const ColorTransform& colors,
                            int nesting) {
    size_t tagIndex = 0;
    const Tag* tag = movie_.Character(object.characterId, &tagIndex);
    if (tag == nullptr) return;
    cairo_t* cairo = cairo_.get();
    switch (tag->code) {
        case kDefineShape:
        case kDefineShape2:
        case kDefineShape3:
        case kDefineShape4: {
            const std::shared_ptr<const Shape> shape = movie_.ShapeAt(tagIndex);
            if (!shape) return;
            cairo_save(cairo);
            const cairo_matrix_t m = ToCairo(matrix);
            cairo_set_matrix(cairo, &m);
            DrawShape(*shape, colors);
            cairo_restore(cairo);
            return;
        }
        case kDefineSprite:
            if (nesting < kMaxSpriteNesting) DrawList(*movie_.SpriteAt(tagIndex), matrix, colors, nesting + 1);
            return;
        case kDefineVideoStream: {
            VideoStreamInfo info;
            ReadVideoStreamInfo(tag->data.subspan(2), &info);
            cairo_surface_t* picture = movie_.VideoPictureAt(tagIndex, object.ratio, deadline_);
            if (picture == nullptr) return;
            const double w = info.width > 0 ? info.width : cairo_image_surface_get_width(picture);
            const double h = info.height > 0 ? info.height : cairo_image_surface_get_height(picture);
            cairo_save(cairo);
            const cairo_matrix_t m = ToCairo(matrix);
            cairo_set_matrix(cairo, &m);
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
    if (!colors.IsIdentity()) {
        transformed = TransformedCopy(picture, colors);
        if (!transformed) return;
        picture = transformed.get();
    }
    const double pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    cairo_scale(cairo, width / pw, height / ph);
    cairo_set_source_surface(cairo, picture, 0, 0);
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
        cairo_pattern_set_extend(pattern.get(), fill.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern.get(), fill.smooth && quality_ != Quality::Low ? CAIRO_FILTER_GOOD
                                                                                        : CAIRO_FILTER_NEAREST);
    } else {
        if (fill.stops.empty()) return false;
        pattern.reset(fill.kind == FillStyle::Kind::Linear
                          ? cairo_pattern_create_linear(-16384, 0, 16384, 0)
                          : cairo_pattern_create_radial(fill.focal * 16384, 0, 0, 0, 0, 16384));
        for (const GradientStop& stop : fill.stops) {
            const Rgba c = colors.Apply(stop.color);
            cairo_pattern_add_color_stop_rgba(pattern.get(), stop.offset, c.r / 255.0, c.g / 255.0, c.b / 255.0,
                                              c.a / 255.0);
        }
        cairo_pattern_set_extend(pattern.get(), ExtendOf(fill.spread));
    }
    cairo_pattern_set_matrix(pattern.get(), &toPattern);
    if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_set_source(cairo, pattern.get());
    return true;
}

void Painter::DrawShape(const Shape& shape, const ColorTransform& colors) {
    cairo_t* cairo = cairo_.get();
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
    stylesSeen_ += shape.StyleCount();
    cairo_matrix_t toDevice;
    cairo_get_matrix(cairo, &toDevice);
    const double tolerance = cairo_get_tolerance(cairo);
    cairo_surface_t* target = cairo_get_target(cairo);
    const double width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    for (size_t i = 0; i < shape.fills.size() && !OutOfTime(); ++i) {
        const std::vector<Edge>& edges = shape.fillEdges[i];
        if (edges.empty()) continue;
        if (!Afford(FillWork(edges, toDevice, tolerance, width, height))) return;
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
        SetColor(cairo, colors.Apply(shape.lines[i].color));
        // At least one pixel wide, as a hairline is.
        double px = 1, py = 0;
        cairo_device_to_user_distance(cairo, &px, &py);
        const double lineWidth = std::max<double>(shape.lines[i].width, std::hypot(px, py));
        if (!Afford(StrokeWork(edges, toDevice, tolerance, width, height, lineWidth))) return;
        cairo_set_line_width(cairo, lineWidth);
        cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
        cairo_new_path(cairo);
        for (const Edge& edge : edges) {
            double x = 0, y = 0;
            if (!cairo_has_current_point(cairo) ||
                (cairo_get_current_point(cairo, &x, &y), x != edge.x0 || y != edge.y0)) {
                cairo_move_to(cairo, edge.x0, edge.y0);
            }
            AddSegment(cairo, edge);
        }
        cairo_stroke(cairo);
    }
}

}  // namespace swf
