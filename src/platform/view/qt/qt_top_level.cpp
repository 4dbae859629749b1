/*
 * Shows one layer top-level window as a Qt frame widget that holds a client widget in a
 * zero-margin vertical layout, with an optional menu bar above the client. The constructor hooks
 * both widgets. Frame events (close box, minimize and restore, file drops, moves) and client
 * events (right click, resizes by the person) become layer calls. The Show* methods carry the
 * layer's state the other way. ApplyingLayerState() keeps a change the view makes itself from
 * coming back as the person's. Sizes cross through m_scale and NonClientInsets, since the layer's
 * rect is the outer window while the client widget holds only the client area.
 */
#include "platform/view/qt/qt_top_level.h"

#include "platform/view/qt/qt_control.h"
#include "platform/view/qt/qt_icons.h"
#include "platform/view/qt/qt_menus.h"
#include "platform/view/qt/qt_scale.h"
#include "platform/view/qt/qt_text.h"
#include "win32/controls.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace platform::view::qt {
namespace {

// Builds Qt window flags from the layer's WS_* style. CustomizeWindowHint turns off Qt's default
// decorations, so only the hints added below show. A title bar needs every bit of WS_CAPTION;
// otherwise the window is frameless.
Qt::WindowFlags FlagsFor(const Window& w, bool owned)
{
    Qt::WindowFlags f = owned ? Qt::Dialog : Qt::Window;
    f |= Qt::CustomizeWindowHint;
    if ((w.style & WS_CAPTION) == WS_CAPTION)
        f |= Qt::WindowTitleHint;
    else
        f |= Qt::FramelessWindowHint;
    if (w.style & WS_SYSMENU)
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (w.style & WS_MINIMIZEBOX)
        f |= Qt::WindowMinimizeButtonHint;
    if (w.style & WS_MAXIMIZEBOX)
        f |= Qt::WindowMaximizeButtonHint;
    return f;
}

bool TakesInput(HWND h)
{
    auto w = FindWindowObject(h);
    return w && w->enabled;
}

std::vector<std::string> DroppedFiles(const QMimeData* data)
{
    std::vector<std::string> paths;
    // Only local file URLs count, so a drag of nothing but remote URLs gives an empty list.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

bool AcceptsFiles(HWND h)
{
    auto w = FindWindowObject(h);
    return w && w->enabled && (w->exStyle & WS_EX_ACCEPTFILES);
}

// The window manager's close box, minimize and restore, and files dropped from a file manager.
bool FrameEvent(HWND h, QWidget* frame, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Close:
        // The program decides whether the window goes.
        e->ignore();
        // A disabled window, or one with no layer object, ignores the close box, and the event is
        // still consumed.
        if (TakesInput(h))
            SystemCommandByUser(h, SC_CLOSE);
        return true;
    case QEvent::WindowStateChange: {
        auto w = FindWindowObject(h);
        // While the view is applying the layer's own state, the change must not come back as a
        // command.
        if (!w || ApplyingLayerState())
            return false;
        bool minimized = frame->isMinimized();
        // A command goes only on a real difference from the layer's minimized flag, so maximizing
        // alone sends nothing.
        if (minimized != w->topLevel.minimized)
            SystemCommandByUser(h, minimized ? SC_MINIMIZE : SC_RESTORE);
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDropEvent*>(e);
        // A drag is accepted only if its drop would be: the window is enabled, has
        // WS_EX_ACCEPTFILES and is offered at least one local file.
        if (AcceptsFiles(h) && !DroppedFiles(d->mimeData()).empty())
            d->acceptProposedAction();
        else
            d->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        auto paths = DroppedFiles(d->mimeData());
        // This is checked again at drop time because the window may have been disabled during the
        // drag.
        if (!AcceptsFiles(h) || paths.empty())
            return true;
        d->acceptProposedAction();
        DropFilesByUser(h, paths);
        return true;
    }
    default: return false;
    }
}

} // namespace

TopLevel::TopLevel(const Window& w, QWidget* ownerFrame, std::function<void(HWND)> moved) : m_handle(w.handle)
{
    m_frame = new QWidget(ownerFrame, FlagsFor(w, ownerFrame != nullptr));
    m_frame->setAcceptDrops(true);
    m_layout = new QVBoxLayout(m_frame);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_client = new QWidget(m_frame);
    m_layout->addWidget(m_client, 1);
    m_resizable = (w.style & WS_THICKFRAME) != 0;
    m_layout->setSizeConstraint(m_resizable ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
    TagWidget(m_frame, w.handle);
    TagWidget(m_client, w.handle);

    HWND h = w.handle;
    // The QPointers turn null once Qt deletes a widget, so the hooks never touch a deleted frame
    // or client.
    QPointer<QWidget> frame = m_frame;
    new EventHook(m_frame, &m_context, [h, frame, moved](QObject*, QEvent* e) {
        // Moves while the frame is hidden are not reported.
        if (e->type() == QEvent::Move && frame && frame->isVisible())
            moved(h);
        return frame && FrameEvent(h, frame, e);
    });
    QPointer<QWidget> client = m_client;
    new EventHook(m_client, &m_context, [this, h, client](QObject*, QEvent* e) {
        if (e->type() == QEvent::ContextMenu) {
            // The window manager's title-bar menu cannot take the system menu's items: a right click shows
            // the system menu as a context menu instead.
            QPoint p = static_cast<QContextMenuEvent*>(e)->globalPos();
            if (TakesInput(h))
                SendMessage(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(p.x(), p.y()));
            return true;
        }
        if (e->type() == QEvent::Resize && m_resizable && !ApplyingLayerState() && client) {
            // The person resized the window: the layer's outer size follows, in layer pixels.
            auto w = FindWindowObject(h);
            if (!w)
                return false;
            RECT in = NonClientInsets(*w);
            // Example: a 300 by 200 client at scale 1.5 gives about 200 by 133 layer pixels, and
            // the insets are added to get the outer size.
            int cx = ToLayerPixels(client->width(), m_scale) + in.left + in.right;
            int cy = ToLayerPixels(client->height(), m_scale) + in.top + in.bottom;
            // SetWindowPos runs only on a real difference, so a size that the layer just applied
            // does not loop back.
            if (cx != Width(w->rect) || cy != Height(w->rect))
                SetWindowPos(h, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
        }
        return false;
    });
}

TopLevel::~TopLevel()
{
    // Null when Qt has already deleted the frame, for instance together with its owner frame.
    if (m_frame) {
        m_frame->hide();
        m_frame->deleteLater();
    }
}

void TopLevel::ShowCaption(const Window& w)
{
    m_frame->setWindowTitle(FromLayerText(w.text));
}

void TopLevel::ShowIcon(const Window& w)
{
    QIcon icon = IconOf(w.topLevel.iconBig, w.topLevel.iconSmall);
    // A null icon leaves the previous icon in place.
    if (!icon.isNull())
        m_frame->setWindowIcon(icon);
}

void TopLevel::ShowMenu(const Window& w)
{
    if (!w.topLevel.menu) {
        // The bar is hidden rather than deleted, so a later menu reuses it.
        if (m_menuBar)
            m_menuBar->hide();
        return;
    }
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(m_frame);
        m_layout->setMenuBar(m_menuBar);
    }
    HWND h = w.handle;
    ShowMenuBar(m_menuBar, w.topLevel.menu, [h](UINT id) { MenuCommandByUser(h, id); });
    m_menuBar->show();
}

void TopLevel::ShowSize(const Window& w)
{
    RECT in = NonClientInsets(w);
    // Example: a 320 by 240 outer rect with 4-pixel insets on each side gives a 312 by 232 client.
    // The result is clamped at 0 when the rect is smaller than its frame.
    int cx = std::max(0, Width(w.rect) - in.left - in.right);
    int cy = std::max(0, Height(w.rect) - in.top - in.bottom);
    QSize size(ScaleLength(cx, m_scale), ScaleLength(cy, m_scale));
    if (!m_resizable) {
        // A fixed client together with the SetFixedSize layout makes the frame fit around it.
        m_client->setFixedSize(size);
        return;
    }
    // The widget has this size already, to within the rounding to layer pixels (the person resized it):
    // resizing it to the scaled size would undo the person's exact size.
    if (ToLayerPixels(m_client->width(), m_scale) == cx && ToLayerPixels(m_client->height(), m_scale) == cy)
        return;
    // A visible menu bar sits above the client, so its height is added to the frame.
    int bar = m_menuBar && !m_menuBar->isHidden() ? m_menuBar->sizeHint().height() : 0;
    m_frame->resize(size.width(), size.height() + bar);
}

void TopLevel::ShowVisible(const Window& w)
{
    if (!w.visible) {
        m_frame->hide();
        return;
    }
    m_shownOnce = true;
    if (w.topLevel.minimized)
        m_frame->showMinimized();
    else
        m_frame->show();
    m_frame->raise();
    m_frame->activateWindow();
}

void TopLevel::ShowStyle(const Window& w)
{
    bool resizable = (w.style & WS_THICKFRAME) != 0;
    if (resizable != m_resizable) {
        m_resizable = resizable;
        m_layout->setSizeConstraint(resizable ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
        if (resizable) {
            // Becoming resizable lifts the limits that the fixed sizing left on the frame and the
            // client.
            m_frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            m_client->setMinimumSize(0, 0);
            m_client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            ShowSize(w);
        }
    }
    if (!w.visible || w.topLevel.minimized == m_frame->isMinimized())
        return;
    if (w.topLevel.minimized)
        m_frame->showMinimized();
    else
        m_frame->showNormal();
}

QSize TopLevel::FrameSize()
{
    // adjustSize applies the fixed layout now, so a size set before showing is already in the
    // geometry.
    if (!m_resizable)
        m_frame->adjustSize();
    return m_frame->frameGeometry().size();
}

void TopLevel::MoveFrame(QPoint topLeft)
{
    QRect r(topLeft, FrameSize());
    // The screen under the rectangle's centre is used, else the owner's screen, else the primary
    // screen.
    QScreen* screen = QGuiApplication::screenAt(r.center());
    if (!screen && m_frame->parentWidget())
        screen = m_frame->parentWidget()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect area = screen->availableGeometry();
        // Example: area 0..1919, width 400, left 1700 gives min(1700, 1520) = 1520, then max(0,
        // 1520) = 1520. A frame wider than the area keeps its left edge on the area's left.
        r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
        r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
    }
    // These margins are recorded as known at this move, for FrameChanged to compare later.
    m_placedMargins = FrameMargins();
    if (m_frame->pos() != r.topLeft())
        m_frame->move(r.topLeft());
}

QMargins TopLevel::FrameMargins() const
{
    // frameGeometry includes the window manager's decorations and geometry does not, so the
    // side-by-side differences are the margins.
    QRect outer = m_frame->frameGeometry(), inner = m_frame->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

} // namespace platform::view::qt
