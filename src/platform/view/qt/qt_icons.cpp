/*
 * Copies a layer icon's ARGB pixels row by row into a QImage and wraps it as a pixmap. A missing
 * icon, missing pixels or a non-positive size gives a null pixmap. IconOf adds whichever of the
 * big and small pixmaps exist to one QIcon.
 */
#include "platform/view/qt/qt_icons.h"

#include "win32/window_internal.h"

#include <QImage>

namespace platform::view::qt {

QPixmap PixmapOf(HICON icon)
{
    const IconTemplate* t = IconData(icon);
    if (!t || !t->argb || t->width <= 0 || t->height <= 0)
        return QPixmap();
    QImage image(t->width, t->height, QImage::Format_ARGB32);
    for (int y = 0; y < t->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < t->width; ++x)
            line[x] = t->argb[y * t->width + x];
    }
    return QPixmap::fromImage(image);
}

QIcon IconOf(HICON big, HICON small)
{
    QIcon icon;
    for (HICON h : {big, small}) {
        QPixmap p = PixmapOf(h);
        if (!p.isNull())
            icon.addPixmap(p);
    }
    return icon;
}

} // namespace platform::view::qt
