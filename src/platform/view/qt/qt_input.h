// The person's keys, focus changes and mouse input, watched for the whole application.
#pragma once

#include "win32/types.h"

#include <QObject>
#include <QPointer>

namespace platform::view::qt {

class Presenter;

// Keys go to the layer as virtual keys; what the layer leaves goes to Qt's native control. Focus changes
// become the layer's focus. A window that the layer has disabled (the owner of a modal dialog, message box or
// file dialog) takes no input; a click on it, or its activation, brings its box or file dialog to the front.
class InputFilter : public QObject {
public:
    explicit InputFilter(Presenter& presenter) : m_presenter(presenter) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Key(QWidget* widget, QEvent* event);
    void FocusOnClick(HWND h);

    Presenter& m_presenter;
    // A key event that Qt passes on to the parents is routed once.
    const QEvent* m_lastKey = nullptr;
    QPointer<QObject> m_lastKeyReceiver;
};

} // namespace platform::view::qt
