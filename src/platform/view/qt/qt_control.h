// A child window of the layer shown as a Qt widget, and the helpers that every control uses.
#pragma once

#include "win32/window_internal.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;

namespace platform::view::qt {

// Marks a widget as showing a layer window; finds the nearest marked widget up its parent chain.
void TagWidget(QWidget* widget, HWND h);
HWND TaggedHandle(const QWidget* widget);

// True while the view writes the layer's state into widgets: Qt's reactions then are not a person's acts.
bool ApplyingLayerState();
class ApplyScope {
public:
    ApplyScope();
    ~ApplyScope();
    ApplyScope(const ApplyScope&) = delete;
    ApplyScope& operator=(const ApplyScope&) = delete;
};

// An event filter that calls a function; it ends with `owner`.
class EventHook : public QObject {
public:
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;
    EventHook(QObject* watched, QObject* owner, Handler handler);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
};

class Control {
public:
    Control(HWND handle, QWidget* widget);
    virtual ~Control(); // the widget goes at the next turn of the event loop
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    HWND Handle() const { return m_handle; }
    QWidget* Widget() const { return m_widget; }

    // The layer's state into the widget (text, items, selection, check, range, position, icon, style).
    virtual void Show(const Window& w, Change what) {}
    // Content that may change many times between two paints (list items, appended text) is shown later, all
    // at once: true when the control took the change for CatchUp.
    virtual bool Defer(const Window& w, Change what) { return false; }
    // Brings the widget to the layer's state after the changes it deferred.
    virtual void CatchUp(const Window& w) {}
    // Where the widget goes for its scaled layer rectangle.
    virtual QRect Placement(const QRect& scaled) const { return scaled; }
    virtual QWidget* FocusWidget() const { return Widget(); }
    // Whether the control's text is fully visible at this size.
    virtual bool TextFits(const QSize& size) const { return true; }
    // A key that the layer left for the native control; true when the control acted on it itself.
    virtual bool NativeKey(const QKeyEvent& event) { return false; }
    // Icons and similar content that follow the dialog's scale.
    virtual void SetScale(double scale) {}

protected:
    // The context of signal connections and hooks: they end with the control.
    QObject* Context() { return &m_context; }

private:
    HWND m_handle;
    QPointer<QWidget> m_widget;
    QObject m_context;
};

// The control for a window of each kind.
std::unique_ptr<Control> MakeControl(const Window& w, QWidget* parent);

std::unique_ptr<Control> MakePushButton(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeCheckBox(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeLabel(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeIconLabel(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeProgressBar(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeContainer(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeComboBox(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeListBox(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeLineEdit(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeTextBox(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeUpDown(const Window& w, QWidget* parent);
std::unique_ptr<Control> MakeIpField(const Window& w, QWidget* parent);

} // namespace platform::view::qt
