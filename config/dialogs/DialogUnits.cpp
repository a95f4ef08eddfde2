// The base units of a font: the average width of the 52 Latin letters, rounded, and the height.
#include "DialogUnits.h"

#include <QFontMetrics>

namespace peekora::conf {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = (letters / 26 + 1) / 2;
    baseY_ = metrics.height();
}

int DialogUnits::ToPixelsX(int units) const {
    return (units * baseX_ + 2) / 4;
}

int DialogUnits::ToPixelsY(int units) const {
    return (units * baseY_ + 4) / 8;
}

QRect DialogUnits::ToPixels(const QRect& units) const {
    const int left = ToPixelsX(units.x()), top = ToPixelsY(units.y());
    return QRect(left, top, ToPixelsX(units.x() + units.width()) - left, ToPixelsY(units.y() + units.height()) - top);
}

QSize DialogUnits::ToPixels(const QSize& units) const {
    return QSize(ToPixelsX(units.width()), ToPixelsY(units.height()));
}

}  // namespace peekora::conf
