// Thumbnail pictures between bitmaps, the cache's PNG files and the requested size.
#pragma once

#include "platform/gdi.h"
#include "platform/picture.h"

namespace thumbcache {

// The size of a width x height picture shown at `edge`: with `scaleToEdge` the longer side
// becomes `edge` (enlarged or reduced); without it only a picture larger than `edge` is reduced
// to fit. The aspect is kept and no side is less than 1.
SIZE FittedSize(UINT width, UINT height, UINT edge, bool scaleToEdge);

// The pixels of a 32-bit DIB section (either row order), top row first. A handler's bitmap holds
// straight alpha (as the runtime's bitmaps do), so the pixels are copied as they are. False for
// anything else.
bool PictureFromBitmap(HBITMAP bitmap, peekora::Picture* picture);

// A bottom-up 32-bit DIB section holding the picture's pixels as they are; null on failure.
HBITMAP BitmapFromPicture(const peekora::Picture& picture);

// The picture at FittedSize(..., edge, scaleToEdge).
HRESULT FitPicture(const peekora::Picture& in, UINT edge, bool scaleToEdge, peekora::Picture* out);

}  // namespace thumbcache
