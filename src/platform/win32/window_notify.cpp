// Telling others of a window's changes: the view in force, and a control's parent.
#include "win32/window_internal.h"

namespace platform {

void NotifyView(HWND h, Change what)
{
    if (auto* v = view::CurrentView())
        v->OnWindowChanged(h, what);
}

void NotifyParent(HWND control, WORD code)
{
    auto w = FindWindowObject(control);
    if (!w || !w->parent)
        return;
    SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(control));
}

} // namespace platform
