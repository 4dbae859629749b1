// A window's properties: enabled, shown, minimized, its text and its long values.
#include "win32/window_internal.h"

using namespace platform;

// Returns TRUE when the window was disabled before the call, not whether the call worked; a gone
// window gives FALSE.
BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [&](Window& w) {
        BOOL wasDisabled = w.enabled ? FALSE : TRUE;
        bool now = bEnable != FALSE;
        // Nothing is sent when the state already matches.
        if (w.enabled != now) {
            w.enabled = now;
            // The WS_DISABLED bit follows `enabled` so GWL_STYLE reports it.
            if (now)
                w.style &= ~static_cast<DWORD>(WS_DISABLED);
            else
                w.style |= WS_DISABLED;
            // A window that is disabled loses the focus without WM_KILLFOCUS.
            if (!now && GetFocus() == hWnd)
                SetFocusDirect(nullptr);
            SendMessage(hWnd, WM_ENABLE, now ? TRUE : FALSE, 0);
            NotifyView(hWnd, Change::Enabled);
        }
        return wasDisabled;
    });
}

BOOL IsWindowEnabled(HWND hWnd)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [](Window& w) { return w.enabled ? TRUE : FALSE; });
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [&](Window& w) {
        // Returns the visibility before the call. Every command but SW_HIDE shows the window,
        // SW_MINIMIZE too.
        BOOL was = w.visible ? TRUE : FALSE;
        bool show = nCmdShow != SW_HIDE;
        bool minimize = nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED;
        // SW_SHOWMAXIMIZED counts as a restore: no maximized state is kept.
        bool restore = nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOWMAXIMIZED;
        if (w.visible != show) {
            w.visible = show;
            SendMessage(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
            NotifyView(hWnd, Change::Visible);
        }
        // Only top-level windows change state, and a restore only from minimized, so a repeated
        // SW_SHOWNORMAL sends no WM_SIZE.
        if (!w.parent && (minimize || (restore && w.topLevel.minimized))) {
            w.topLevel.minimized = minimize;
            RECT rc;
            GetClientRect(hWnd, &rc);
            // The rectangle is kept, so even a minimized window reports its normal client size.
            SendMessage(hWnd, WM_SIZE, minimize ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
            NotifyView(hWnd, Change::Style);
            InvalidateRect(hWnd, nullptr, TRUE);
        }
        return was;
    });
}

BOOL IsWindowVisible(HWND hWnd)
{
    // Visible when the window and each of its parents are shown.
    return OnWindowThread<BOOL>(hWnd, FALSE, [](Window& w) {
        for (Window* p = &w;;) {
            if (!p->visible)
                return FALSE;
            // A top-level window's parent is null, which finds nothing and ends the walk with
            // TRUE.
            auto parent = FindWindowObject(p->parent);
            if (!parent)
                return TRUE;
            p = parent.get();
        }
    });
}

BOOL IsIconic(HWND hWnd)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [](Window& w) { return w.topLevel.minimized ? TRUE : FALSE; });
}

BOOL SetWindowText(HWND hWnd, LPCSTR lpString)
{
    // A null text is sent as the empty string; the result is the window procedure's answer to
    // WM_SETTEXT.
    return static_cast<BOOL>(SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")));
}

int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0)
        return 0;
    // Emptied first, so a procedure that copies nothing still leaves a terminated string.
    lpString[0] = 0;
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLength(HWND hWnd) { return static_cast<int>(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? SetWindowText(h, lpString) : FALSE;
}

UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    if (!h) {
        if (lpString && cchMax > 0)
            lpString[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(h, lpString, cchMax));
}

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    // Reads on the calling thread without moving to the owner; unknown indices give 0.
    auto w = FindWindowObject(hWnd);
    if (!w)
        return 0;
    switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    // `visible` is kept apart from the style, so WS_VISIBLE is merged back in.
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case DWLP_MSGRESULT: return w->dialog.msgResult;
    default: return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return 0;
    // The old value comes from GetWindowLongPtr, so for GWL_STYLE it carries WS_VISIBLE; a
    // WS_VISIBLE in the new style is dropped and shows nothing.
    LONG_PTR old = GetWindowLongPtr(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(dwNewLong); break;
    case GWLP_USERDATA: w->userData = dwNewLong; break;
    case GWLP_ID: w->id = static_cast<int>(dwNewLong); break;
    case GWL_STYLE:
        w->style = static_cast<DWORD>(dwNewLong) & ~static_cast<DWORD>(WS_VISIBLE);
        // Only a style change is told to the view.
        NotifyView(hWnd, Change::Style);
        break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(dwNewLong); break;
    case DWLP_MSGRESULT: w->dialog.msgResult = dwNewLong; break;
    default: break;
    }
    return old;
}
