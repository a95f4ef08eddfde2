// Thumbnail pictures at the requested size.
#pragma once

#include "platform/gdi.h"
#include "platform/picture.h"

namespace thumbcache {

// The size of a width x height picture shown at `edge`: with `scaleToEdge` the longer side
// becomes `edge` (enlarged or reduced); without it only a picture larger than `edge` is reduced
// to fit. The aspect is kept and no side is less than 1.
SIZE FittedSize(UINT width, UINT height, UINT edge, bool scaleToEdge);

// The picture at FittedSize(..., edge, scaleToEdge).
HRESULT FitPicture(const peekora::Picture& in, UINT edge, bool scaleToEdge, peekora::Picture* out);

}  // namespace thumbcache
