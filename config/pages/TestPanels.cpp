#include "TestPanels.h"

#include <algorithm>

namespace peekora::conf {

QImage ImageOfBitmap(HBITMAP bitmap) {
    BITMAP bm{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof bm, &bm) < static_cast<int>(sizeof bm) || bm.bmBits == nullptr ||
        bm.bmBitsPixel != 32 || bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidthBytes < bm.bmWidth * 4) {
        return {};
    }
    // The runtime's bitmaps keep their rows bottom-up; BGRA bytes are ARGB32 words.
    const QImage view(static_cast<const uchar*>(bm.bmBits), bm.bmWidth, bm.bmHeight, bm.bmWidthBytes,
                      QImage::Format_ARGB32);
    return view.mirrored(false, true);
}

QSize FitToPanelSize(QSize size) {
    const int width = std::max(size.width(), 1);
    const int height = std::max(size.height(), 1);
    if (std::max(width, height) <= kPanelEdge) return {width, height};
    if (width == height) return {kPanelEdge, kPanelEdge};
    if (width > height) return {kPanelEdge, std::max(1, height * kPanelEdge / width)};
    return {std::max(1, width * kPanelEdge / height), kPanelEdge};
}

QImage FitToPanel(const QImage& picture) {
    if (picture.isNull()) return picture;
    const QSize fitted = FitToPanelSize(picture.size());
    if (fitted == picture.size()) return picture;
    return picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace peekora::conf
