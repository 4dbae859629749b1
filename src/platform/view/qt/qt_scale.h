// Layer pixels (dialog units at the template font's base units) to Qt pixels and back.
#pragma once

#include "win32/types.h"

#include <QFont>
#include <QRect>

namespace platform::view::qt {

// How much larger the default font is than the template font's base units (never below 1).
double FontScale(const QFont& font, int baseUnitX, int baseUnitY);

QRect ScaleRect(const RECT& r, double scale);
int ScaleLength(int layerPixels, double scale);
int ToLayerPixels(int qtPixels, double scale);

} // namespace platform::view::qt
