/*
 * Turns thumbnail bitmaps into images and scales them for the Testing page's panels; FitToPanel
 * returns a picture as it is when FitToPanelSize leaves its size unchanged, so small pictures are
 * never resampled.
 */
#include "TestPanels.h"

#include <algorithm>

#include "platform/picture.h"

namespace peekora::conf {

QImage ImageOfBitmap(HBITMAP bitmap) {
    peekora::Picture picture;
    if (!peekora::PictureFromBitmap(bitmap, &picture)) return {};
    // Top row first; BGRA bytes are ARGB32 words. The copy lets the picture go.
    return QImage(picture.bgra.data(), static_cast<int>(picture.width), static_cast<int>(picture.height),
                  static_cast<qsizetype>(picture.width) * 4, QImage::Format_ARGB32)
        .copy();
}

QSize FitToPanelSize(QSize size) {
    // Empty or negative sides count as 1, so the divisions below never divide by zero.
    const int width = std::max(size.width(), 1);
    const int height = std::max(size.height(), 1);
    if (std::max(width, height) <= kPanelEdge) return {width, height};
    if (width == height) return {kPanelEdge, kPanelEdge};
    // Example: 200 by 50 gives 96 by 50*96/200 = 24; 300 by 1 gives 96 by max(1, 0) = 1.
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
