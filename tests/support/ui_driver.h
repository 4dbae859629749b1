// Drives a program whose user-interface thread runs elsewhere (the real window's loop): every look at its
// windows runs on that thread, through the layer's messages.
#pragma once

#include "win32/types.h"

#include <functional>
#include <string>

namespace support {

class UiDriver {
public:
    explicit UiDriver(DWORD uiThread) : m_ui(uiThread) {}

    // Runs fn on the user-interface thread; false when that thread has no message queue (yet).
    bool OnUi(const std::function<void()>& fn);
    // Polls `condition` on the user-interface thread until it holds; false on time-out.
    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
    // A visible top-level window whose caption begins with `caption`; null on time-out.
    HWND WaitWindow(const std::string& caption, int timeoutMs = 20000);

private:
    DWORD m_ui;
};

} // namespace support
