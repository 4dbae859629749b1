// A top-level window of the layer (a dialog): a Qt window with its caption, icon, menu bar and client area.
#pragma once

#include "win32/window_internal.h"

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace platform::view::qt {

class TopLevel {
public:
    // `moved` runs when the frame has moved on the screen (by the person or the window manager).
    TopLevel(const Window& w, QWidget* ownerFrame, std::function<void(HWND)> moved);
    ~TopLevel(); // the window goes at the next turn of the event loop
    TopLevel(const TopLevel&) = delete;
    TopLevel& operator=(const TopLevel&) = delete;

    HWND Handle() const { return m_handle; }
    QWidget* Frame() const { return m_frame; }
    QWidget* Client() const { return m_client; }
    QMenuBar* MenuBar() const { return m_menuBar; }

    // Layer pixels times the scale are Qt pixels. Fixed once the window has been shown.
    double Scale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }
    bool ShownOnce() const { return m_shownOnce; }

    void ShowCaption(const Window& w);
    void ShowIcon(const Window& w);
    void ShowMenu(const Window& w);
    void ShowSize(const Window& w);     // the client area at the layer's client size, scaled
    void ShowVisible(const Window& w);
    void ShowStyle(const Window& w);    // resizable or not, minimized or not

    // Moves the frame's top-left there, kept on the screen with the window manager's frame as it is known now.
    void MoveFrame(QPoint topLeft);
    // The window manager's frame has changed since the last move (it framed the window after its first show),
    // so that move kept a smaller window on the screen.
    bool FrameChanged() const { return FrameMargins() != m_placedMargins; }
    // The frame's outer size, once its layout has settled.
    QSize FrameSize();
    // The layer's top-left that the frame's place stands for (where it was put, or last reported moved to).
    QPoint LayerPosition() const { return m_layerPosition; }
    void SetLayerPosition(QPoint p) { m_layerPosition = p; }

private:
    QMargins FrameMargins() const;

    HWND m_handle;
    QPointer<QWidget> m_frame;
    QPointer<QWidget> m_client;
    QPointer<QMenuBar> m_menuBar;
    QVBoxLayout* m_layout = nullptr;
    QObject m_context;
    double m_scale = 1.0;
    bool m_shownOnce = false;
    bool m_resizable = false;
    QPoint m_layerPosition;
    QMargins m_placedMargins;
};

} // namespace platform::view::qt
