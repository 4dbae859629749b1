// Painting: invalidation, WM_PAINT when a thread's loop is idle, and the device context that records the
// icons drawn (no pixels are drawn: the view shows the window's state itself).
#include "win32/window_registry.h"

#include "win32/kernel.h"

namespace platform {
namespace {

struct DeviceContext {
    HWND hwnd;
};

} // namespace

bool PaintPending()
{
    HWND target = FindThreadWindow(GetCurrentThreadId(), [](const Window& w) { return w.paint.pending; });
    if (!target)
        return false;
    SendMessage(target, WM_PAINT, 0, 0);
    if (auto w = FindWindowObject(target))
        w->paint.pending = false; // a handler that did not validate still counts as painted
    return true;
}

} // namespace platform

using namespace platform;

BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return FALSE;
    if (!w->paint.pending) {
        w->paint.pending = true;
        WakeThread(w->threadId);
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return FALSE;
    if (w->paint.pending && w->threadId == GetCurrentThreadId()) {
        SendMessage(hWnd, WM_PAINT, 0, 0);
        w->paint.pending = false;
    }
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    auto w = FindWindowObject(hWnd);
    if (!w || !lpPaint)
        return nullptr;
    w->paint.pending = false;
    w->paint.drawnIcons.clear();
    auto* dc = new DeviceContext{hWnd};
    lpPaint->hdc = reinterpret_cast<HDC>(dc);
    lpPaint->fErase = TRUE;
    GetClientRect(hWnd, &lpPaint->rcPaint);
    return lpPaint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint)
{
    if (!lpPaint)
        return FALSE;
    delete reinterpret_cast<DeviceContext*>(lpPaint->hdc);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon)
{
    if (!hDC || !hIcon)
        return FALSE;
    auto* dc = reinterpret_cast<DeviceContext*>(hDC);
    auto w = FindWindowObject(dc->hwnd);
    if (!w)
        return FALSE;
    w->paint.drawnIcons.push_back({POINT{X, Y}, hIcon});
    NotifyView(dc->hwnd, Change::Icon);
    return TRUE;
}
