// Dialog units: controls are placed in units of a quarter of the dialog font's average character
// width and an eighth of its height, so a layout grows with the font and holds in any language.
#pragma once

#include <QFont>
#include <QRect>

namespace peekora::conf {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int BaseX() const { return baseX_; }
    int BaseY() const { return baseY_; }
    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(const QRect& units) const;
    QSize ToPixels(const QSize& units) const;

private:
    int baseX_;
    int baseY_;
};

}  // namespace peekora::conf
