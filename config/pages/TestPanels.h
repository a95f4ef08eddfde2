// The pictures of the Testing page's two panels: a thumbnail bitmap taken over as an image,
// reduced to at most 96 by 96 pixels.
#pragma once

#include <QImage>
#include <QSize>

#include "platform/unique.h"

namespace peekora::conf {

inline constexpr int kPanelEdge = 96;

// The image of a 32-bit bitmap (its alpha kept); a null image for anything else. The bitmap is
// left to its owner.
QImage ImageOfBitmap(HBITMAP bitmap);
// The size a picture of `size` is shown at: unchanged when its longer side is at most 96, else
// 96 on the longer side and the shorter side in proportion (integer division), never below 1.
QSize FitToPanelSize(QSize size);
// The picture reduced to FitToPanelSize with smooth (halftone) resampling.
QImage FitToPanel(const QImage& picture);

}  // namespace peekora::conf
