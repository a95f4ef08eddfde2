// The sizing of a thumbnail for its request.
#include "ThumbnailPictures.h"

#include <algorithm>
#include <cmath>

namespace thumbcache {

SIZE FittedSize(UINT width, UINT height, UINT edge, bool scaleToEdge) {
    const UINT longer = std::max(width, height);
    // A picture with a zero side is passed through unchanged, and so is one that already fits when
    // no scaling is asked.
    if (longer == 0 || edge == 0 || (!scaleToEdge && longer <= edge)) {
        return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
    }
    // Example: 300x200 at edge 128 gives a scale of about 0.427, so 128x85.
    const double scale = static_cast<double>(edge) / longer;
    const auto side = [&](UINT value) {
        // The longer side is set to the edge exactly, and a square's two sides both get it; a thin
        // side never rounds to 0, so 1000x2 at 128 gives 128x1.
        return value == longer ? static_cast<LONG>(edge)
                               : std::max<LONG>(1, static_cast<LONG>(std::lround(value * scale)));
    };
    return SIZE{side(width), side(height)};
}

HRESULT FitPicture(const peekora::Picture& in, UINT edge, bool scaleToEdge, peekora::Picture* out) {
    const SIZE size = FittedSize(in.width, in.height, edge, scaleToEdge);
    // The picture is scaled to the fitted size.
    return peekora::ScalePicture(in, static_cast<UINT>(size.cx), static_cast<UINT>(size.cy), out);
}

}  // namespace thumbcache
