// Where windows are: rectangles, client areas, the frame around a top-level window, coordinates.
#include "win32/controls.h"

namespace platform {

// Child windows have no frame in this layer, so all their insets are zero.
RECT NonClientInsets(const Window& w)
{
    RECT r{0, 0, 0, 0};
    if (w.parent)
        return r;
    // A sizable frame takes the sizing border, any other frame the dialog border, on all four
    // sides.
    int border = (w.style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : GetSystemMetrics(SM_CXDLGFRAME);
    r.left = r.right = r.bottom = border;
    r.top = border;
    if ((w.style & WS_CAPTION) == WS_CAPTION)
        r.top += GetSystemMetrics(SM_CYCAPTION);
    // Example: border 4, caption 23, menu 20 give insets {4, 47, 4, 4}.
    if (w.topLevel.menu)
        r.top += GetSystemMetrics(SM_CYMENU);
    return r;
}

void MoveWindowByUser(HWND topLevel, int x, int y)
{
    auto w = FindWindowObject(topLevel);
    if (!w || w->parent)
        return;
    // The view shows the window there already: only the layer's rectangle follows, and the window hears of it.
    w->rect = RECT{x, y, x + Width(w->rect), y + Height(w->rect)};
    w->topLevel.centred = false;
    // WM_MOVE carries the client area's screen origin, which includes the frame insets.
    POINT client{0, 0};
    ClientToScreen(topLevel, &client);
    SendMessage(topLevel, WM_MOVE, 0, MAKELPARAM(client.x, client.y));
}

} // namespace platform

using namespace platform;

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [&](Window& w) {
        RECT r = w.rect;
        // Right and bottom move first, because Width and Height read the old left and top.
        if (!(uFlags & SWP_NOMOVE)) {
            r.right = X + Width(r);
            r.bottom = Y + Height(r);
            r.left = X;
            r.top = Y;
        }
        if (!(uFlags & SWP_NOSIZE)) {
            // Negative sizes become zero.
            r.right = r.left + (cx < 0 ? 0 : cx);
            r.bottom = r.top + (cy < 0 ? 0 : cy);
        }
        // Compared before the overwrite: any change tells the view, only a size change sends
        // WM_SIZE.
        bool sized = Width(r) != Width(w.rect) || Height(r) != Height(w.rect);
        bool moved = r.left != w.rect.left || r.top != w.rect.top;
        w.rect = r;
        if (!(uFlags & SWP_NOMOVE))
            w.topLevel.centred = false;
        if (moved || sized)
            NotifyView(hWnd, Change::Rect);
        if (sized) {
            RECT rc;
            GetClientRect(hWnd, &rc);
            SendMessage(hWnd, WM_SIZE, w.topLevel.minimized ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
        }
        // With both show flags the window ends hidden.
        if (uFlags & SWP_SHOWWINDOW)
            ShowWindow(hWnd, SW_SHOW);
        if (uFlags & SWP_HIDEWINDOW)
            ShowWindow(hWnd, SW_HIDE);
        return TRUE;
    });
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    // Repaints only after a successful move.
    BOOL ok = SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER);
    if (ok && bRepaint)
        InvalidateRect(hWnd, nullptr, TRUE);
    return ok;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    return OnWindowThread<BOOL>(hWnd, FALSE, [&](Window& w) {
        RECT r = w.rect;
        POINT origin{0, 0};
        // A child's rectangle is relative to its parent's client area, so that area's screen
        // origin is added.
        if (w.parent) {
            ClientToScreen(w.parent, &origin);
            r.left += origin.x;
            r.right += origin.x;
            r.top += origin.y;
            r.bottom += origin.y;
        }
        *lpRect = r;
        return TRUE;
    });
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    return OnWindowThread<BOOL>(hWnd, FALSE, [&](Window& w) {
        RECT in = NonClientInsets(w);
        // A frame larger than the window gives zero, not a negative size.
        int cx = Width(w.rect) - in.left - in.right;
        int cy = Height(w.rect) - in.top - in.bottom;
        *lpRect = RECT{0, 0, cx < 0 ? 0 : cx, cy < 0 ? 0 : cy};
        return TRUE;
    });
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    if (!lpPoint)
        return FALSE;
    // Example: a child at (5, 5) in a top-level window at (100, 100) with insets {4, 47} maps (0,
    // 0) to (109, 152).
    for (HWND h = hWnd; h;) {
        auto w = FindWindowObject(h);
        if (!w)
            return FALSE;
        RECT in = NonClientInsets(*w);
        lpPoint->x += w->rect.left + in.left;
        lpPoint->y += w->rect.top + in.top;
        h = w->parent;
    }
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    if (!lpPoint)
        return FALSE;
    // Maps (0, 0) to the screen, then subtracts it, undoing ClientToScreen.
    POINT origin{0, 0};
    if (!ClientToScreen(hWnd, &origin))
        return FALSE;
    lpPoint->x -= origin.x;
    lpPoint->y -= origin.y;
    return TRUE;
}
