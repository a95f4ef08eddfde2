// Shape edges as cairo paths: a fill's edges joined head to tail into closed outlines, and a
// line's edges as the strokes they make.
#pragma once

#include <cairo.h>

#include <vector>

#include "SwfShape.h"

namespace swf {

// Adds the edge from the current point (a quadratic curve as the cubic cairo draws).
void AddSegment(cairo_t* cairo, const Edge& edge);
// Joins a fill's edges head to tail into outlines and adds them, each closed, to the path.
void AddOutlines(cairo_t* cairo, const std::vector<Edge>& edges);
// Adds a line's edges, starting a new stroke wherever an edge does not go on from the last one;
// a stroke that ends where it started is closed (a join, not two caps) unless `noClose`.
void AddStrokes(cairo_t* cairo, const std::vector<Edge>& edges, bool noClose);

}  // namespace swf
