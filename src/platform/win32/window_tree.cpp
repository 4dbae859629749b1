// How windows relate: parents, children, owners, dialog items.
#include "win32/window_internal.h"

#include <algorithm>

namespace platform {

HWND TopLevelOf(HWND h)
{
    // Follows parent links up; a handle that finds no window ends the walk and is returned as it
    // is.
    HWND top = h;
    for (;;) {
        auto w = FindWindowObject(top);
        if (!w || !w->parent)
            return top;
        top = w->parent;
    }
}

} // namespace platform

using namespace platform;

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    return OnWindowThread<HWND>(hDlg, nullptr, [nIDDlgItem](Window& dlg) -> HWND {
        // Only direct children are searched, in tab order; the first with the id wins.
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
    return w ? w->id : 0;
}

HWND GetParent(HWND hWnd)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return nullptr;
    // A child gives its parent, a top-level window its owner; both are fixed, so no move to the
    // owner thread is needed.
    return w->parent ? w->parent : w->owner;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    return OnWindowThread<HWND>(hWnd, nullptr, [uCmd](Window& w) -> HWND {
        switch (uCmd) {
        case GW_CHILD: return w.children.empty() ? nullptr : w.children.front();
        case GW_OWNER: return w.owner;
        // The next sibling in the parent's tab order; a top-level window or the last child gives
        // nullptr.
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
