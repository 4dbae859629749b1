/*
 * Every check runs on the user-interface thread through platform::RunOnThread. WaitUntil polls a
 * condition every 10 ms until a deadline, and WaitWindow builds on it by scanning all windows on
 * each poll.
 */
#include "support/ui_driver.h"

#include "win32/window_internal.h"

#include <chrono>
#include <thread>

namespace support {

bool UiDriver::OnUi(const std::function<void()>& fn) { return platform::RunOnThread(m_ui, fn); }

bool UiDriver::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is checked before the deadline, so even a timeout of 0 gets one check.
    for (;;) {
        bool met = false;
        // If OnUi fails because the thread has no queue yet, met stays false and polling goes on.
        OnUi([&] { met = condition(); });
        if (met)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HWND UiDriver::WaitWindow(const std::string& caption, int timeoutMs)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND h : platform::AllWindows()) {
                auto w = platform::FindWindowObject(h);
                // Matches by prefix, so an empty caption matches any visible top-level window;
                // among several matches the last listed wins.
                if (w && !w->parent && w->visible && w->text.rfind(caption, 0) == 0)
                    found = h;
            }
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

} // namespace support
