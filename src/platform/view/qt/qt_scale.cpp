/*
 * Converts between layer pixels and Qt pixels with one factor per window. FontScale derives it by
 * comparing the Qt font with the template's base units; the other functions multiply or divide by
 * it, rounding to the nearest pixel.
 */
#include "platform/view/qt/qt_scale.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace platform::view::qt {

double FontScale(const QFont& font, int baseUnitX, int baseUnitY)
{
    QFontMetricsF fm(font);
    // The average width of the letters, as dialog base units are measured.
    double averageWidth = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    // Base units of zero or below give a factor of 1. Example: average width 7 over base unit 6
    // gives 1.17, and height 16 over 13 gives 1.23, so the result is 1.23.
    double x = baseUnitX > 0 ? averageWidth / baseUnitX : 1.0;
    double y = baseUnitY > 0 ? fm.height() / baseUnitY : 1.0;
    return std::max({1.0, x, y});
}

int ScaleLength(int layerPixels, double scale) { return static_cast<int>(std::lround(layerPixels * scale)); }

QRect ScaleRect(const RECT& r, double scale)
{
    int left = ScaleLength(r.left, scale);
    int top = ScaleLength(r.top, scale);
    // Each edge is scaled on its own and the size is taken from the difference, so rectangles that
    // share an edge still share it after rounding.
    return QRect(left, top, ScaleLength(r.right, scale) - left, ScaleLength(r.bottom, scale) - top);
}

int ToLayerPixels(int qtPixels, double scale) { return static_cast<int>(std::lround(qtPixels / scale)); }

} // namespace platform::view::qt
