// The keyboard focus: one window of the process at a time, and the active window above it.
#include "win32/window_internal.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<HWND> g_focus{nullptr};

} // namespace

void SetFocusDirect(HWND h) { g_focus.store(h); }

} // namespace platform

using namespace platform;

HWND GetFocus() { return g_focus.load(); }

HWND SetFocus(HWND hWnd)
{
    HWND old = g_focus.load();
    if (hWnd == old)
        return old;
    if (hWnd && !IsWindow(hWnd))
        return nullptr;
    g_focus.store(hWnd);
    if (old && IsWindow(old))
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd) {
        auto w = FindWindowObject(hWnd);
        if (w && w->parent) {
            if (auto p = FindWindowObject(w->parent))
                p->lastFocus = hWnd;
        }
        SendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        NotifyView(hWnd, Change::Focus);
    }
    return old;
}

// The top-level window of the focus.
HWND GetActiveWindow()
{
    HWND h = g_focus.load();
    while (h) {
        auto w = FindWindowObject(h);
        if (!w)
            return nullptr;
        if (!w->parent)
            return h;
        h = w->parent;
    }
    return nullptr;
}
