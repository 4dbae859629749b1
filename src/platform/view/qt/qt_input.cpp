#include "platform/view/qt/qt_input.h"

#include "platform/view/qt/qt_keys.h"
#include "platform/view/qt/qt_presenter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenuBar>

namespace platform::view::qt {
namespace {

bool InMenuBar(const QWidget* w)
{
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QMenuBar*>(w))
            return true;
    return false;
}

bool WindowTakesInput(HWND h)
{
    auto w = FindWindowObject(TopLevelOf(h));
    return w && w->enabled;
}

bool IsInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

// A click on a window that takes no input, or its activation, goes to the message box or file dialog that
// holds it (the view's own dialogs, which carry no window of the layer), as on Windows: one that the person
// left behind another window comes back to the front.
void PassToItsBox(QWidget* frame)
{
    const QObjectList& children = frame->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* box = qobject_cast<QDialog*>(*it);
        if (box && box->isWindow() && box->isVisible() && !TaggedHandle(box)) {
            box->raise();
            box->activateWindow();
            return;
        }
    }
}

bool TakesFocus(HWND h)
{
    auto w = FindWindowObject(h);
    return w && w->enabled && w->visible && (w->style & WS_TABSTOP);
}

} // namespace

void InputFilter::FocusOnClick(HWND h)
{
    Control* c = m_presenter.FindControl(h);
    QWidget* f = c ? c->FocusWidget() : nullptr;
    if (f && (f->focusPolicy() & Qt::ClickFocus) && TakesFocus(h) && GetFocus() != h)
        ::SetFocus(h);
}

bool InputFilter::eventFilter(QObject* watched, QEvent* event)
{
    QEvent::Type type = event->type();
    if (type == QEvent::ApplicationStateChange) {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            ReleaseModifierKeys();
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
    // A person acts on what the layer holds: the deferred content shows first (a click on a list row
    // picks the row that the layer has there).
    if (key || IsInput(type))
        m_presenter.Flush();
    if (key)
        return Key(widget, event);
    if (type != QEvent::FocusIn && type != QEvent::WindowActivate && !IsInput(type))
        return false;
    HWND h = TaggedHandle(widget);
    if (!h)
        return false;
    if (type == QEvent::WindowActivate) {
        if (widget->isWindow() && !WindowTakesInput(h))
            PassToItsBox(widget);
        return false;
    }
    if (IsInput(type)) {
        if (!WindowTakesInput(h)) {
            if (type == QEvent::MouseButtonPress)
                PassToItsBox(widget->window());
            return true;
        }
        // A click on a control gives it the focus first, as on Windows.
        if (type == QEvent::MouseButtonPress)
            FocusOnClick(h);
        return false;
    }
    // Focus: a click or the window's activation gave a control the focus.
    if (!ApplyingLayerState() && m_presenter.FindControl(h) && GetFocus() != h && IsWindow(h))
        ::SetFocus(h);
    return false;
}

bool InputFilter::Key(QWidget* widget, QEvent* event)
{
    // Qt offers a key that its receiver ignored to the parents: it was routed already.
    if (event == m_lastKey && m_lastKeyReceiver) {
        for (QObject* p = m_lastKeyReceiver->parent(); p; p = p->parent()) {
            if (p == widget) {
                m_lastKeyReceiver = widget;
                return false;
            }
        }
    }
    m_lastKey = event;
    m_lastKeyReceiver = widget;
    HWND h = TaggedHandle(widget);
    if (!h || InMenuBar(widget))
        return false;
    if (!WindowTakesInput(h))
        return true;
    auto* key = static_cast<QKeyEvent*>(event);
    // A held key repeats its press; Windows sends no release between the repeats.
    if (key->type() == QEvent::KeyRelease && key->isAutoRepeat())
        return true;
    if (RouteKey(h, *key))
        return true;
    // The key reached a control that Qt handles natively (the control may have gone meanwhile).
    Control* c = m_presenter.FindControl(h);
    return c && c->NativeKey(*key);
}

} // namespace platform::view::qt
