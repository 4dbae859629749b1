// The layer's icons (ARGB pixels) as Qt pixmaps.
#pragma once

#include "win32/types.h"

#include <QIcon>
#include <QPixmap>

namespace platform::view::qt {

QPixmap PixmapOf(HICON icon);
QIcon IconOf(HICON big, HICON small);

} // namespace platform::view::qt
