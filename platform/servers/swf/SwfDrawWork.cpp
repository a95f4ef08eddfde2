// The work estimates: curves flattened as cairo flattens them, each segment counted by the pixel
// rows it crosses; strokes add both sides of every segment and the round pen of joins and caps.
#include "SwfDrawWork.h"

#include <algorithm>
#include <cmath>

namespace swf {
namespace {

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

}  // namespace swf
