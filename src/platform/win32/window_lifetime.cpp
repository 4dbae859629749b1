// Creation and destruction of window objects.
#include "win32/window_registry.h"

#include "win32/kernel.h"

#include <algorithm>

namespace platform {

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
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = exStyle;
    w->id = id;
    w->rect = rect;
    w->text = text;
    w->enabled = (style & WS_DISABLED) == 0;
    // A child shows with its parent; a top-level window shows when ShowWindow says so.
    w->visible = parent != nullptr && (style & WS_VISIBLE) != 0;
    HWND h = RegisterWindow(w);
    if (parent) {
        if (auto p = FindWindowObject(parent))
            p->children.push_back(h);
    }
    // The thread has a queue from its first window on: messages sent to the window wait there.
    EnsureThreadQueue();
    NotifyView(h, Change::Created);
    return h;
}

} // namespace platform

using namespace platform;

namespace {

// The top-level windows that h owns.
std::vector<HWND> OwnedTopLevels(HWND h)
{
    std::vector<HWND> out;
    for (HWND c : AllWindows()) {
        auto w = FindWindowObject(c);
        if (w && !w->parent && w->owner == h)
            out.push_back(c);
    }
    return out;
}

// Destroys h with the windows it owns and its children: the owned windows first, then h gets WM_DESTROY,
// then its children go, then h gets WM_NCDESTROY and leaves the registry. A window already on its way out
// is skipped: a handler that destroys it again during its own destruction does nothing.
void DestroyRecursive(HWND h)
{
    auto w = FindWindowObject(h);
    if (!w || w->destroying)
        return;
    w->destroying = true;
    for (HWND owned : OwnedTopLevels(h))
        DestroyRecursive(owned);
    if (w->visible) {
        w->visible = false;
        NotifyView(h, Change::Visible);
    }
    SendMessage(h, WM_DESTROY, 0, 0);
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        DestroyRecursive(c);
    SendMessage(h, WM_NCDESTROY, 0, 0);
    if (GetFocus() == h)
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
    if (w->topLevel.menu)
        DestroyMenu(w->topLevel.menu);
    if (w->topLevel.sysMenu)
        DestroyMenu(w->topLevel.sysMenu);
    UnregisterWindow(h);
}

} // namespace

BOOL DestroyWindow(HWND hWnd)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [hWnd](Window&) {
        DestroyRecursive(hWnd);
        return TRUE;
    });
}
