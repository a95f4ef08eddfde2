// What cairo's work for one fill or line is estimated to be, before it is done: cairo cannot be
// stopped inside one fill, so the painter checks each against the frame's budget first.
#pragma once

#include <cairo.h>

#include <span>

#include "SwfShape.h"

namespace swf {

// The work cairo does to fill `edges`, or to stroke them `lineWidth` wide, drawn under `toDevice`
// into a width x height picture with curves flattened to `tolerance` device pixels, in segment
// rows (see kMaxFrameSegmentRows). A curve needs about sqrt(deviation / tolerance) segments,
// where the deviation is how far its middle lies from its chord; one whose control points lie
// off the picture is drawn as a single line, as cairo does.
double FillWork(std::span<const Edge> edges, const cairo_matrix_t& toDevice, double tolerance, double width,
                double height);
double StrokeWork(std::span<const Edge> edges, const cairo_matrix_t& toDevice, double tolerance, double width,
                  double height, double lineWidth);

}  // namespace swf
