// Path building. The outline join groups edges by start point so that many edges starting at one
// point are each looked at once.
#include "SwfPath.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace swf {
namespace {

uint64_t PointKey(int32_t x, int32_t y) {
    return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(y);
}

}  // namespace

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

void AddStrokes(cairo_t* cairo, const std::vector<Edge>& edges, bool noClose) {
    bool open = false;
    int32_t startX = 0, startY = 0, x = 0, y = 0;
    auto finish = [&] {
        if (open && !noClose && x == startX && y == startY) cairo_close_path(cairo);
    };
    for (const Edge& edge : edges) {
        if (!open || edge.x0 != x || edge.y0 != y) {
            finish();
            cairo_move_to(cairo, edge.x0, edge.y0);
            startX = edge.x0;
            startY = edge.y0;
            open = true;
        }
        AddSegment(cairo, edge);
        x = edge.x1;
        y = edge.y1;
    }
    finish();
}

}  // namespace swf
