// Window objects: the registry, creation and destruction, properties, focus, keys, painting.
#include "platform/view/view.h"
#include "win32/controls.h"
#include "win32/error.h"
#include "win32/kernel.h"
#include "win32/kernel_object.h"
#include "win32/window_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

namespace platform {
namespace {

// Keeps every window as a shared Window record in a process-wide map keyed by its handle value,
// and builds the window calls of the Win32 API on that map. Creation hands out a handle, stores
// the record and appends it to its parent's child list; destruction walks owned top-levels and
// children depth-first, sends WM_DESTROY and WM_NCDESTROY, and erases the record last. Map access
// takes KernelLock, many calls reach a record through OnWindowThread, and state changes are
// reported to the current view through NotifyView. Focus and key states are process-wide atomics,
// and painting is a needsPaint flag that PaintPending or UpdateWindow clears after sending
// WM_PAINT.
std::unordered_map<std::uintptr_t, std::shared_ptr<Window>>& Registry()
{
    // Allocated once and never deleted, so the map is never destroyed at exit and calls made while
    // other statics are torn down still find it.
    static auto* windows = new std::unordered_map<std::uintptr_t, std::shared_ptr<Window>>;
    return *windows;
}

// Handles are counted up under KernelLock and never reused: the first window gets 0x10000, the
// second 0x10010.
std::uintptr_t g_nextWindow = 0x10000;
// One focused window for the whole process, not one per thread.
std::atomic<HWND> g_focus{nullptr};
// One byte per virtual key: 0x80 means held down, 0x01 is the toggle bit, as GetKeyState reads
// them.
std::atomic<unsigned char> g_keys[256];

} // namespace

// A null handle returns null without locking; the returned shared_ptr keeps the record alive even
// after destruction erases it from the map.
std::shared_ptr<Window> FindWindowObject(HWND h)
{
    if (!h)
        return nullptr;
    std::lock_guard<std::mutex> lock(KernelLock());
    auto it = Registry().find(reinterpret_cast<std::uintptr_t>(h));
    return it == Registry().end() ? nullptr : it->second;
}

std::vector<HWND> AllWindows()
{
    std::lock_guard<std::mutex> lock(KernelLock());
    std::vector<std::pair<std::uintptr_t, HWND>> all;
    for (auto& [key, w] : Registry())
        all.emplace_back(key, w->handle);
    // Sorting by key gives creation order, because handle values only grow; the map's own
    // iteration order is unspecified.
    std::sort(all.begin(), all.end());
    std::vector<HWND> out;
    for (auto& p : all)
        out.push_back(p.second);
    return out;
}

bool IsOwnerThread(HWND h)
{
    auto w = FindWindowObject(h);
    return w && w->threadId == GetCurrentThreadId();
}

// Does nothing when no view is current.
void NotifyView(HWND h, Change what)
{
    if (auto* v = view::CurrentView())
        v->OnWindowChanged(h, what);
}

HWND CreateWindowObject(WindowKind kind, const std::string& className, HWND parent, HWND owner, DWORD style,
                        DWORD exStyle, int id, const RECT& rect, const std::string& text)
{
    auto w = std::make_shared<Window>();
    w->threadId = GetCurrentThreadId();
    w->kind = kind;
    w->className = className;
    w->proc = ProcForKind(kind);
    w->parent = parent;
    w->owner = owner;
    // WS_VISIBLE is kept only in the visible flag, never in style; GetWindowLongPtr adds it back.
    // Top-level windows always start hidden until ShowWindow, children only when created with
    // WS_VISIBLE.
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = exStyle;
    w->id = id;
    w->rect = rect;
    w->text = text;
    w->enabled = (style & WS_DISABLED) == 0;
    w->visible = parent != nullptr && (style & WS_VISIBLE) != 0;
    if (kind == WindowKind::UpDown) {
        w->rangeLow = 100;
        w->rangeHigh = 0;
    }
    HWND h;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        h = reinterpret_cast<HWND>(g_nextWindow);
        g_nextWindow += 0x10;
        w->handle = h;
        Registry()[reinterpret_cast<std::uintptr_t>(h)] = w;
    }
    // Done after the lock is released because FindWindowObject takes the same non-recursive mutex.
    // Appending keeps children in creation order, which GW_CHILD and GetDlgItem rely on.
    if (parent) {
        if (auto p = FindWindowObject(parent))
            p->children.push_back(h);
    }
    // The thread has a queue from its first window on: messages sent to the window wait there.
    EnsureThreadQueue();
    NotifyView(h, Change::Created);
    return h;
}

// Child windows have no frame. For a top-level with WS_THICKFRAME, a full caption and a menu the
// insets are 4 on left, right and bottom and 4+22+20=46 on top; without WS_THICKFRAME the frame is
// 3.
RECT NonClientInsets(const Window& w)
{
    RECT r{0, 0, 0, 0};
    if (w.parent)
        return r;
    int border = (w.style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : GetSystemMetrics(SM_CXDLGFRAME);
    r.left = r.right = r.bottom = border;
    r.top = border;
    // Both bits of WS_CAPTION must be set for the caption height to count.
    if ((w.style & WS_CAPTION) == WS_CAPTION)
        r.top += GetSystemMetrics(SM_CYCAPTION);
    if (w.menu)
        r.top += GetSystemMetrics(SM_CYMENU);
    return r;
}

void NotifyParent(HWND control, WORD code)
{
    auto w = FindWindowObject(control);
    if (!w || !w->parent)
        return;
    // The control id goes in the low word and the notification code in the high word; parentless
    // or unknown controls send nothing.
    SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(control));
}

void SetKeyDown(int vk, bool down)
{
    if (vk < 0 || vk > 255)
        return;
    unsigned char v = g_keys[vk].load();
    if (down && !(v & 0x80))
        v ^= 0x01; // toggle state
    v = down ? (v | 0x80) : (v & 0x7F);
    g_keys[vk].store(v);
}

void ResetKeyState()
{
    for (auto& k : g_keys)
        k.store(0);
}

// Returns 0 while Control is held or when the key types no character. Letters are lower-case
// unless Shift is down ('A' 65 plus 32 gives 'a' 97); the Caps Lock toggle is not consulted.
char CharForKey(int vk)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        return 0;
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<char>(shift ? vk : vk + 32);
    if (vk >= '0' && vk <= '9') {
        // Indexed by digit, so Shift with '1' gives '!'.
        static const char shifted[] = ")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : static_cast<char>(vk);
    }
    // Numeric keypad digits ignore Shift.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<char>('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1b;
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: return 0;
    }
}

// Changes focus without WM_KILLFOCUS, WM_SETFOCUS or a view notification.
void SetFocusDirect(HWND h) { g_focus.store(h); }

// Only top-level windows move, and their size is kept.
void MoveWindowByUser(HWND topLevel, int x, int y)
{
    auto w = FindWindowObject(topLevel);
    if (!w || w->parent)
        return;
    // The view shows the window there already.
    w->rect = RECT{x, y, x + Width(w->rect), y + Height(w->rect)};
    w->centred = false;
    // WM_MOVE carries the client-area origin in screen coordinates: the new rect origin plus the
    // frame insets.
    POINT client{0, 0};
    ClientToScreen(topLevel, &client);
    SendMessage(topLevel, WM_MOVE, 0, MAKELPARAM(client.x, client.y));
}

// Paints at most one window of the calling thread per call and returns whether it did, so a caller
// can loop until false; which window comes first follows map order.
bool PaintPending()
{
    DWORD tid = GetCurrentThreadId();
    HWND target = nullptr;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        for (auto& [key, w] : Registry()) {
            if (w->threadId == tid && w->needsPaint) {
                target = w->handle;
                break;
            }
        }
    }
    // The lock is already released here because the WM_PAINT handler may call functions that take
    // KernelLock.
    if (!target)
        return false;
    SendMessage(target, WM_PAINT, 0, 0);
    // Looked up again because the paint handler may have destroyed the window.
    if (auto w = FindWindowObject(target))
        w->needsPaint = false; // a handler that did not validate still counts as painted
    return true;
}

} // namespace platform

using namespace platform;

namespace {

// Top-level windows owned by h, and h's children, for destruction.
std::vector<HWND> OwnedTopLevels(HWND h)
{
    std::vector<HWND> out;
    // Child windows are skipped; only parentless windows with h as owner are returned.
    for (HWND c : AllWindows()) {
        auto w = FindWindowObject(c);
        if (w && !w->parent && w->owner == h)
            out.push_back(c);
    }
    return out;
}

void DestroyRecursive(HWND h)
{
    auto w = FindWindowObject(h);
    // The destroying flag stops re-entry when a handler calls DestroyWindow again or owners refer
    // back to each other.
    if (!w || w->destroying)
        return;
    w->destroying = true;
    for (HWND owned : OwnedTopLevels(h))
        DestroyRecursive(owned);
    if (w->visible) {
        w->visible = false;
        NotifyView(h, Change::Visible);
    }
    // WM_DESTROY reaches a window before its children, and WM_NCDESTROY only after all of them are
    // gone.
    SendMessage(h, WM_DESTROY, 0, 0);
    // Copied because each child's destruction erases itself from this window's children list while
    // the loop runs.
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        DestroyRecursive(c);
    SendMessage(h, WM_NCDESTROY, 0, 0);
    // Focus is cleared silently, without WM_KILLFOCUS.
    HWND focus = GetFocus();
    if (focus == h)
        SetFocusDirect(nullptr);
    if (w->parent) {
        if (auto p = FindWindowObject(w->parent)) {
            auto& ch = p->children;
            ch.erase(std::remove(ch.begin(), ch.end(), h), ch.end());
            if (p->lastFocus == h)
                p->lastFocus = nullptr;
        }
    }
    NotifyView(h, Change::Destroyed);
    if (w->menu)
        DestroyMenu(w->menu);
    if (w->sysMenu)
        DestroyMenu(w->sysMenu);
    // Erased last, so IsWindow stays true in every handler above; the local w keeps the record
    // alive until return.
    std::lock_guard<std::mutex> lock(KernelLock());
    Registry().erase(reinterpret_cast<std::uintptr_t>(h));
}

} // namespace

BOOL IsWindow(HWND hWnd) { return FindWindowObject(hWnd) ? TRUE : FALSE; }

BOOL DestroyWindow(HWND hWnd)
{
    // FALSE is the result passed to OnWindowThread to fall back on.
    return OnWindowThread<BOOL>(hWnd, FALSE, [hWnd](Window&) {
        DestroyRecursive(hWnd);
        return TRUE;
    });
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    auto w = FindWindowObject(hDlg);
    if (!w)
        return nullptr;
    // Searches direct children only; with duplicate ids the first-created child wins.
    return OnWindowThread<HWND>(hDlg, nullptr, [nIDDlgItem](Window& dlg) -> HWND {
        for (HWND c : dlg.children) {
            auto cw = FindWindowObject(c);
            if (cw && cw->id == nIDDlgItem)
                return c;
        }
        return nullptr;
    });
}

int GetDlgCtrlID(HWND hWnd)
{
    auto w = FindWindowObject(hWnd);
    // Unknown windows give 0.
    return w ? w->id : 0;
}

HWND GetParent(HWND hWnd)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return nullptr;
    // A top-level window reports its owner.
    return w->parent ? w->parent : w->owner;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    // Only GW_CHILD, GW_OWNER and GW_HWNDNEXT are handled; any other command gives null.
    // GW_HWNDNEXT takes the next sibling in creation order and gives null for top-level windows.
    return OnWindowThread<HWND>(hWnd, nullptr, [uCmd](Window& w) -> HWND {
        switch (uCmd) {
        case GW_CHILD: return w.children.empty() ? nullptr : w.children.front();
        case GW_OWNER: return w.owner;
        case GW_HWNDNEXT: {
            auto p = FindWindowObject(w.parent);
            if (!p)
                return nullptr;
            auto it = std::find(p->children.begin(), p->children.end(), w.handle);
            if (it == p->children.end() || ++it == p->children.end())
                return nullptr;
            return *it;
        }
        default: return nullptr;
        }
    });
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [&](Window& w) {
        // Returns the previous disabled state, so TRUE means the window was disabled before.
        // Nothing is sent when the state does not change.
        BOOL wasDisabled = w.enabled ? FALSE : TRUE;
        bool now = bEnable != FALSE;
        if (w.enabled != now) {
            w.enabled = now;
            if (now)
                w.style &= ~static_cast<DWORD>(WS_DISABLED);
            else
                w.style |= WS_DISABLED;
            // A window being disabled loses focus silently.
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
    auto w = FindWindowObject(hWnd);
    if (!w)
        return FALSE;
    return OnWindowThread<BOOL>(hWnd, FALSE, [](Window& x) { return x.enabled ? TRUE : FALSE; });
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [&](Window& w) {
        BOOL was = w.visible ? TRUE : FALSE;
        // Every command except SW_HIDE shows the window, minimize commands included. The return
        // value is the previous visibility.
        bool show = nCmdShow != SW_HIDE;
        bool minimize = nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED;
        bool restore = nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOWMAXIMIZED;
        if (w.visible != show) {
            w.visible = show;
            SendMessage(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
            NotifyView(hWnd, Change::Visible);
        }
        // Minimize and restore apply only to top-level windows, and restore only when minimized.
        // SW_SHOWMAXIMIZED is treated as a restore and leaves the size unchanged.
        if (!w.parent && (minimize || (restore && w.minimized))) {
            w.minimized = minimize;
            RECT rc;
            GetClientRect(hWnd, &rc);
            SendMessage(hWnd, WM_SIZE, minimize ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
            NotifyView(hWnd, Change::Style);
            InvalidateRect(hWnd, nullptr, TRUE);
        }
        return was;
    });
}

BOOL IsWindowVisible(HWND hWnd)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [](Window& w) {
        // Visible only if this window and every ancestor up to its top-level are visible; the
        // owner is not considered.
        for (Window* p = &w;;) {
            if (!p->visible)
                return FALSE;
            auto parent = FindWindowObject(p->parent);
            if (!parent)
                return TRUE;
            p = parent.get();
        }
    });
}

BOOL IsIconic(HWND hWnd)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [](Window& w) { return w.minimized ? TRUE : FALSE; });
}

BOOL SetWindowText(HWND hWnd, LPCSTR lpString)
{
    // A null string is sent as an empty one, and the result is whatever the WM_SETTEXT handler
    // returns.
    return static_cast<BOOL>(SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")));
}

int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0)
        return 0;
    // Terminated first so a handler that writes nothing leaves an empty string.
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
        // A missing item still leaves the buffer as an empty string.
        if (lpString && cchMax > 0)
            lpString[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(h, lpString, cchMax));
}

// The z-order argument is ignored and WM_MOVE is not sent. A move keeps the size; a resize clamps
// negative sizes to 0. Example: rect {10,10,110,60} with X=20, Y=30, cx=200, cy=-5 becomes
// {20,30,220,30}.
BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [&](Window& w) {
        RECT r = w.rect;
        if (!(uFlags & SWP_NOMOVE)) {
            r.right = X + Width(r);
            r.bottom = Y + Height(r);
            r.left = X;
            r.top = Y;
        }
        if (!(uFlags & SWP_NOSIZE)) {
            r.right = r.left + (cx < 0 ? 0 : cx);
            r.bottom = r.top + (cy < 0 ? 0 : cy);
        }
        bool sized = Width(r) != Width(w.rect) || Height(r) != Height(w.rect);
        bool moved = r.left != w.rect.left || r.top != w.rect.top;
        w.rect = r;
        // Any requested move clears centred, even to the same position.
        if (!(uFlags & SWP_NOMOVE))
            w.centred = false;
        if (moved || sized)
            NotifyView(hWnd, Change::Rect);
        // WM_SIZE is sent only when width or height changed.
        if (sized) {
            RECT rc;
            GetClientRect(hWnd, &rc);
            SendMessage(hWnd, WM_SIZE, w.minimized ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
        }
        if (uFlags & SWP_SHOWWINDOW)
            ShowWindow(hWnd, SW_SHOW);
        if (uFlags & SWP_HIDEWINDOW)
            ShowWindow(hWnd, SW_HIDE);
        return TRUE;
    });
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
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
        // A child's rect is relative to its parent's client area, so it is shifted by that area's
        // screen origin; a top-level rect is already in screen coordinates.
        RECT r = w.rect;
        POINT origin{0, 0};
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
        // Example: a 300x200 top-level with a thick frame and caption but no menu gives 292x170
        // (300-4-4, 200-4-22-4); negative results clamp to 0.
        RECT in = NonClientInsets(w);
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
    // Each level adds its rect origin and frame insets while walking up the parent chain; an
    // unknown handle on the way gives FALSE.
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
    // The client origin is found once by converting (0,0), then subtracted.
    POINT origin{0, 0};
    if (!ClientToScreen(hWnd, &origin))
        return FALSE;
    lpPoint->x -= origin.x;
    lpPoint->y -= origin.y;
    return TRUE;
}

HWND GetFocus() { return g_focus.load(); }

HWND SetFocus(HWND hWnd)
{
    HWND old = g_focus.load();
    // Focusing the already focused window sends nothing, and an unknown handle leaves focus
    // unchanged and returns null.
    if (hWnd == old)
        return old;
    if (hWnd && !IsWindow(hWnd))
        return nullptr;
    // Stored before the messages, so GetFocus inside the WM_KILLFOCUS handler already sees the new
    // window.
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

// Returns the top-level ancestor of the focus window, or null when nothing has focus or the chain
// reaches an unknown handle.
HWND GetActiveWindow()
{
    HWND h = g_focus.load();
    while (h) {
        HWND p = nullptr;
        auto w = FindWindowObject(h);
        if (!w)
            return nullptr;
        p = w->parent;
        if (!p)
            return h;
        h = p;
    }
    return nullptr;
}

SHORT GetKeyState(int nVirtKey)
{
    if (nVirtKey < 0 || nVirtKey > 255)
        return 0;
    unsigned char v = g_keys[nVirtKey].load();
    SHORT r = 0;
    // Held down sets 0x8000, so the SHORT is negative; the toggle bit gives 1.
    if (v & 0x80)
        r = static_cast<SHORT>(0x8000 | r);
    if (v & 0x01)
        r |= 1;
    return r;
}

// The rect and erase flag are ignored; the whole window is marked. Only the first invalidation
// wakes the owner thread.
BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return FALSE;
    if (!w->needsPaint) {
        w->needsPaint = true;
        WakeThread(w->threadId);
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return FALSE;
    // Only the owner thread paints here; otherwise the flag stays set for that thread's
    // PaintPending.
    if (w->needsPaint && w->threadId == GetCurrentThreadId()) {
        SendMessage(hWnd, WM_PAINT, 0, 0);
        w->needsPaint = false;
    }
    return TRUE;
}

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return 0;
    switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    // WS_VISIBLE is rebuilt from the visible flag.
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case DWLP_MSGRESULT: return w->msgResult;
    default: return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return 0;
    // The previous value comes from GetWindowLongPtr, so the old style includes WS_VISIBLE when
    // visible.
    LONG_PTR old = GetWindowLongPtr(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(dwNewLong); break;
    case GWLP_USERDATA: w->userData = dwNewLong; break;
    case GWLP_ID: w->id = static_cast<int>(dwNewLong); break;
    case GWL_STYLE:
        // A WS_VISIBLE bit in the new style is dropped and does not show the window; only
        // ShowWindow changes visibility.
        w->style = static_cast<DWORD>(dwNewLong) & ~static_cast<DWORD>(WS_VISIBLE);
        NotifyView(hWnd, Change::Style);
        break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(dwNewLong); break;
    case DWLP_MSGRESULT: w->msgResult = dwNewLong; break;
    default: break;
    }
    return old;
}

int GetSystemMetrics(int nIndex)
{
    // Fixed values; any other index gives 0.
    switch (nIndex) {
    case SM_CXSCREEN: return 1280;
    case SM_CYSCREEN: return 1024;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    default: return 0;
    }
}

// Does nothing and reports success.
BOOL WinHelp(HWND, LPCSTR, UINT, ULONG_PTR) { return TRUE; }
