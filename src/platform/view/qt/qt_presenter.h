// Keeps Qt widgets in step with the layer's windows: one top-level per dialog, one control per child window.
#pragma once

#include "platform/view/qt/qt_control.h"
#include "platform/view/qt/qt_top_level.h"

#include <QTimer>

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace platform::view::qt {

class Presenter {
public:
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // On the user-interface thread, for each change of a window's state.
    void Apply(HWND h, Change what);
    // Shows the changes that controls deferred; runs by itself shortly after them, and before input.
    void Flush();
    bool HasDeferred() const { return !m_deferred.empty(); }

    TopLevel* FindTopLevel(HWND h) const;
    Control* FindControl(HWND h) const;
    // The frame of a top-level window, or the widget of a control.
    QWidget* WidgetOf(HWND h) const;

private:
    void Create(const Window& w);
    void Place(const Window& w);
    void PlaceAll(HWND top);
    void ShowFirstTime(TopLevel& top, const Window& w);
    // A top-level window's place: its layer position (an owned window's relative to its owner's client
    // area), or centred; kept on the screen. Where the view had to choose, the layer learns the place.
    void PlaceTop(TopLevel& top, const Window& w);
    QPoint ScreenPosition(TopLevel& top, const Window& w) const;
    QPoint LayerPosition(TopLevel& top, const Window& w, QPoint screen) const;
    void FrameMoved(HWND h);
    double ScaleFor(HWND h) const;

    std::unordered_map<HWND, std::unique_ptr<TopLevel>> m_topLevels;
    std::unordered_map<HWND, std::unique_ptr<Control>> m_controls;
    std::unordered_set<HWND> m_deferred;
    QTimer m_flushTimer;
};

} // namespace platform::view::qt
