// Default window and dialog procedures, dialog keyboard handling, dialogs made from templates.
#include "platform/view/view.h"
#include "win32/controls.h"
#include "win32/error.h"
#include "win32/kernel.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Placed in the high word of DM_GETDEFID's result so that IsDialogMessage can tell a real default
// id from no default.
constexpr WORD kHasDefId = 0x534B;
// Set by SetViewEditsNatively. When it is on, edit-like controls are left to the view instead of
// being dispatched here.
bool g_viewEditsNatively = false;
// Per-thread flag, cleared at each RouteKeyMessage, that tells the caller through KeyLeftForView
// that the key was left for the view.
thread_local bool t_keyLeftForView = false;

// Walks parent links up from child and counts child itself as a match. The walk stops with false
// at a handle that has no window object.
bool IsDescendant(HWND child, HWND ancestor)
{
    for (HWND h = child; h;) {
        if (h == ancestor)
            return true;
        auto w = FindWindowObject(h);
        if (!w)
            return false;
        h = w->parent;
    }
    return false;
}

// A child is reachable by Tab only when it is visible, enabled and has WS_TABSTOP.
bool CanTakeFocus(HWND h)
{
    auto w = FindWindowObject(h);
    return w && w->visible && w->enabled && (w->style & WS_TABSTOP);
}

// Moves focus to the next or previous focusable child in children order, wrapping around. If focus
// is not on a direct child, the search starts at the first child, or at the last when going
// backwards. With 4 children, focus at 1 and backwards, it tries 0, 3, 2 and 1.
void MoveFocus(HWND dlg, bool backwards)
{
    auto d = FindWindowObject(dlg);
    if (!d || d->children.empty())
        return;
    const auto& ch = d->children;
    int n = static_cast<int>(ch.size());
    int start = -1;
    HWND focus = GetFocus();
    for (int i = 0; i < n; ++i)
        if (ch[static_cast<std::size_t>(i)] == focus)
            start = i;
    for (int step = 1; step <= n; ++step) {
        // Adding n before the second modulo keeps a backward step in range: start 0, step 1, n 4
        // gives (-1 % 4 + 4) % 4 = 3.
        int i = start < 0 ? (backwards ? n - step : step - 1) : ((start + (backwards ? -step : step)) % n + n) % n;
        HWND c = ch[static_cast<std::size_t>(i)];
        if (CanTakeFocus(c)) {
            SetFocus(c);
            return;
        }
    }
}

bool ViewHandlesNatively(HWND h)
{
    if (!g_viewEditsNatively)
        return false;
    auto w = FindWindowObject(h);
    if (!w)
        return false;
    switch (w->kind) {
    case WindowKind::Edit:
    case WindowKind::RichEdit:
    case WindowKind::ListBox:
    case WindowKind::ComboBox:
    case WindowKind::IpAddress: return true;
    default: return false;
    }
}

// Keys for natively handled controls are neither translated nor dispatched; only the flag records
// that they were left.
void DispatchToControl(MSG& msg)
{
    if (ViewHandlesNatively(msg.hwnd)) {
        t_keyLeftForView = true;
        return;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void CentreOver(HWND h, HWND owner)
{
    auto w = FindWindowObject(h);
    auto o = FindWindowObject(owner);
    if (!w || !o)
        return;
    // Centres the outer rect over the owner's rect: an owner spanning 0..400 and a width of 200
    // give x = 100.
    int x = (o->rect.left + o->rect.right - Width(w->rect)) / 2;
    int y = (o->rect.top + o->rect.bottom - Height(w->rect)) / 2;
    SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    w->topLevel.centred = true;
}

HMENU MakeSystemMenu()
{
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return m;
}

// The dialog template that a resource name (MAKEINTRESOURCE of its id) names; null, with
// ERROR_INVALID_PARAMETER, when none does. Templates have ids only, never names.
const DialogTemplate* TemplateNamed(LPCSTR name)
{
    // IS_INTRESOURCE separates an id packed into the pointer from a string, so any real string
    // name fails.
    const DialogTemplate* t =
        IS_INTRESOURCE(name) ? FindDialogTemplate(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name))) : nullptr;
    if (!t)
        SetLastError(ERROR_INVALID_PARAMETER);
    return t;
}

} // namespace

void SetViewEditsNatively(bool on) { g_viewEditsNatively = on; }
bool KeyLeftForView() { return t_keyLeftForView; }

void RouteKeyMessage(MSG& msg)
{
    // Cleared first so that a value left by an earlier key is not reported. RunPreTranslate may
    // consume the message, in which case it is not dispatched.
    t_keyLeftForView = false;
    if (RunPreTranslate(msg))
        return;
    DispatchToControl(msg);
}

// Creates the dialog window, then sets its base units, procedure, menus, size and position. It
// then runs onCreated and sends WM_CREATE and WM_SIZE before building the children in template
// order. WM_INITDIALOG follows, then the default centring, focus and showing.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                              const std::function<void(HWND)>& onCreated)
{
    // The owner is raised to its top-level window, which then serves for positioning and centring.
    if (owner)
        owner = TopLevelOf(owner);
    RECT client = DialogUnitsToPixels(t, 0, 0, t.cx, t.cy);
    HWND h = CreateWindowObject(WindowKind::Dialog, "#32770", nullptr, owner, t.style, t.exStyle, 0, RECT{0, 0, 0, 0},
                                t.caption ? t.caption : "");
    auto w = FindWindowObject(h);
    DialogBaseUnits(t.fontName, t.pointSize, &w->dialog.baseUnitX, &w->dialog.baseUnitY);
    w->dialog.proc = proc;
    if (t.menuId)
        SetMenu(h, LoadMenu(nullptr, MAKEINTRESOURCE(t.menuId)));
    if (t.style & WS_SYSMENU)
        w->topLevel.sysMenu = MakeSystemMenu();
    RECT in = NonClientInsets(*w);
    // The outer size adds the non-client insets to the client size: a client 200 wide with insets
    // of 4 and 4 gives 208.
    int outerW = Width(client) + in.left + in.right;
    int outerH = Height(client) + in.top + in.bottom;
    int x, y;
    // With an owner, the template's x and y count from the owner's client origin; without one, the
    // dialog is centred on the screen.
    if (owner) {
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        RECT pos = DialogUnitsToPixels(t, t.x, t.y, 0, 0);
        x = origin.x + pos.left;
        y = origin.y + pos.top;
    } else {
        x = (GetSystemMetrics(SM_CXSCREEN) - outerW) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - outerH) / 2;
    }
    w->rect = RECT{x, y, x + outerW, y + outerH};
    // A dialog without an owner opens centred on the screen until something moves it.
    w->topLevel.centred = owner == nullptr;
    NotifyView(h, Change::Rect);
    if (onCreated)
        onCreated(h);
    SendMessage(h, WM_CREATE, 0, 0);
    SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(client), Height(client)));
    HWND previous = nullptr;
    for (int i = 0; i < t.itemCount; ++i) {
        const DialogItemTemplate& it = t.items[i];
        WindowKind kind = KindForClass(it.className, it.style);
        RECT r = DialogUnitsToPixels(t, it.x, it.y, it.cx, it.cy);
        // A static icon's template text is a number naming an icon, so it gets no caption.
        std::string text = (kind == WindowKind::StaticIcon || !it.text) ? "" : it.text;
        HWND c = CreateWindowObject(kind, it.className, h, nullptr, it.style | WS_CHILD, it.exStyle, it.id, r, text);
        auto cw = FindWindowObject(c);
        if (kind == WindowKind::StaticIcon && it.text) {
            cw->staticIcon.icon = LoadIcon(nullptr, MAKEINTRESOURCE(std::atoi(it.text)));
            NotifyView(c, Change::Icon);
        }
        // An auto-buddy up-down control pairs with the control created just before it in template
        // order; the first item gets none.
        if (kind == WindowKind::UpDown && (it.style & UDS_AUTOBUDDY))
            cw->upDown.buddy = previous;
        previous = c;
    }
    HWND first = nullptr;
    // The first focusable child, in children order, is passed to WM_INITDIALOG as wParam.
    for (HWND c : w->children) {
        if (CanTakeFocus(c)) {
            first = c;
            break;
        }
    }
    // Saved so that a move or resize made during WM_INITDIALOG can be detected.
    RECT before = w->rect;
    LRESULT init = SendMessage(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may destroy the dialog during WM_INITDIALOG, in which case no handle is
    // returned.
    if (!IsWindow(h))
        return nullptr;
    // As the framework does: an owned dialog that its template keeps hidden (a modal one) and that did not
    // move or size itself while it initialised stands centred over its owner.
    if (owner && !(t.style & WS_VISIBLE) && !w->visible && SameRect(before, w->rect))
        CentreOver(h, owner);
    // A nonzero WM_INITDIALOG result asks for the default focus on the first focusable child.
    if (init && first && CanTakeFocus(first))
        SetFocus(first);
    if (t.style & WS_VISIBLE)
        ShowWindow(h, SW_SHOW);
    return h;
}

// Runs a dialog modally and returns its EndDialog result, or IDCANCEL if the window object is
// gone. It returns -1 when creation fails. The owner is disabled for the duration, then re-enabled
// and focused again, and the dialog is destroyed.
INT_PTR RunModalDialog(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                       const std::function<void(HWND)>& onCreated)
{
    if (owner)
        owner = TopLevelOf(owner);
    // The owner is re-enabled only if it was enabled before, so an owner that was already disabled
    // stays disabled.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    // Modal from its start: a box that its initialisation opens ends when the dialog ends.
    HWND h = CreateDialogFromTemplate(t, owner, proc, param, [&](HWND created) {
        FindWindowObject(created)->dialog.modal = true;
        if (onCreated)
            onCreated(created);
    });
    if (!h)
        return -1;
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    auto w = FindWindowObject(h);
    // A dialog that already ended during WM_INITDIALOG is never shown.
    if (!w->dialog.ended)
        ShowWindow(h, SW_SHOW);
    RunModalLoop([h] {
        auto d = FindWindowObject(h);
        return !d || d->dialog.ended;
    });
    INT_PTR result = IDCANCEL;
    if (auto d = FindWindowObject(h))
        result = d->dialog.result;
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    // EndDialog only hides the dialog; it is destroyed here, after the loop.
    if (IsWindow(h))
        DestroyWindow(h);
    if (owner && IsWindow(owner))
        SetFocus(owner);
    return result;
}

LRESULT CALLBACK DialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProc(h, msg, wParam, lParam);
}

} // namespace platform

using namespace platform;

// Fallback handling shared by windows; messages not handled here return 0.
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return 0;
    switch (Msg) {
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_SETTEXT: {
        const char* s = reinterpret_cast<const char*>(lParam);
        // Null text is stored as empty.
        w->text = s ? s : "";
        NotifyView(hWnd, Change::Text);
        return TRUE;
    }
    case WM_GETTEXT: {
        if (!lParam || wParam == 0)
            return 0;
        // Truncates to wParam - 1 characters so the NUL fits, and returns the count copied.
        std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SYSCOMMAND:
        // The low four bits of a system-command code are masked off before matching.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: return 1;
    case WM_SETICON: {
        // Any wParam other than ICON_BIG replaces the small icon. The previous icon is returned.
        HICON old = wParam == ICON_BIG ? w->topLevel.iconBig : w->topLevel.iconSmall;
        (wParam == ICON_BIG ? w->topLevel.iconBig : w->topLevel.iconSmall) = reinterpret_cast<HICON>(lParam);
        NotifyView(hWnd, Change::Icon);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_CONTEXTMENU:
        // Only top-level windows with a system menu show it. The coordinates are read as signed
        // shorts so negative screen positions survive.
        if (!w->parent && w->topLevel.sysMenu) {
            ShowSystemMenuStates(hWnd);
            if (auto* v = view::CurrentView())
                v->ShowContextMenu(hWnd, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
        }
        return 0;
    default: return 0;
    }
}

LRESULT DefDlgProc(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(hDlg);
    if (!w)
        return 0;
    if (w->dialog.proc) {
        // A nonzero return means the procedure handled the message. WM_INITDIALOG passes that
        // value on as the focus request, while other messages return the msgResult the procedure
        // set. A zero return falls through to the defaults below.
        INT_PTR r = w->dialog.proc(hDlg, Msg, wParam, lParam);
        if (r)
            return Msg == WM_INITDIALOG ? r : w->dialog.msgResult;
    }
    switch (Msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE:
        // Close becomes an IDCANCEL click, posted so that it arrives after the current message.
        // Whether the dialog ends is left to its procedure.
        PostMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        return 0;
    case DM_GETDEFID:
        // The first child that is a default push button supplies the id, with the marker in the
        // high word.
        for (HWND c : w->children) {
            auto cw = FindWindowObject(c);
            if (cw && cw->kind == WindowKind::Button && (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return MAKELONG(cw->id, kHasDefId);
        }
        return 0;
    case WM_SETFOCUS: {
        // Focus returns to the child that last had it if that child can still take focus, and
        // otherwise goes to the first focusable child.
        HWND target = w->lastFocus;
        if (!target || !CanTakeFocus(target)) {
            target = nullptr;
            for (HWND c : w->children)
                if (CanTakeFocus(c)) {
                    target = c;
                    break;
                }
        }
        if (target)
            SetFocus(target);
        return 0;
    }
    // Commands the procedure did not handle stop here and are not passed to DefWindowProc.
    case WM_COMMAND: return 0;
    default: return DefWindowProc(hDlg, Msg, wParam, lParam);
    }
}

// Handles Tab, Enter and Escape for controls inside hDlg and dispatches every other key message to
// its control. It returns TRUE for any key message addressed to hDlg or a descendant, and FALSE
// otherwise.
BOOL IsDialogMessage(HWND hDlg, LPMSG lpMsg)
{
    if (!lpMsg || !IsDescendant(lpMsg->hwnd, hDlg))
        return FALSE;
    UINT m = lpMsg->message;
    if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_CHAR && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP && m != WM_SYSCHAR)
        return FALSE;
    // Asks the target control which keys it wants; its DLGC_ bits exempt those keys from dialog
    // handling.
    LRESULT code = SendMessage(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    if (m == WM_KEYDOWN) {
        switch (lpMsg->wParam) {
        case VK_TAB:
            if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
                break;
            MoveFocus(hDlg, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
            return TRUE;
        case VK_RETURN: {
            if (code & DLGC_WANTALLKEYS)
                break;
            auto fw = FindWindowObject(lpMsg->hwnd);
            // Enter on a button clicks that button instead of the default one.
            if (fw && fw->kind == WindowKind::Button && lpMsg->hwnd != hDlg) {
                SendMessage(lpMsg->hwnd, BM_CLICK, 0, 0);
                return TRUE;
            }
            LRESULT def = SendMessage(hDlg, DM_GETDEFID, 0, 0);
            // Without the marker, IDOK is used as the default id.
            int id = HIWORD(def) == kHasDefId ? LOWORD(def) : IDOK;
            HWND item = GetDlgItem(hDlg, id);
            // A disabled default button swallows Enter without sending a command.
            if (item && !IsWindowEnabled(item))
                return TRUE;
            SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item));
            return TRUE;
        }
        case VK_ESCAPE:
            if (code & DLGC_WANTALLKEYS)
                break;
            SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
            return TRUE;
        default: break;
        }
    } else if (m == WM_CHAR) {
        WPARAM c = lpMsg->wParam;
        // The characters that follow a handled Enter, Escape or Tab are swallowed, unless the
        // control asked for those keys.
        if ((c == '\r' || c == 0x1b) && !(code & DLGC_WANTALLKEYS))
            return TRUE;
        if (c == '\t' && !(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)))
            return TRUE;
    }
    // Every other key message goes to the control, or is left for the view.
    DispatchToControl(*lpMsg);
    return TRUE;
}

namespace platform {

bool ModalDialogEnding()
{
    const DWORD threadId = GetCurrentThreadId();
    for (HWND h : AllWindows()) {
        auto w = FindWindowObject(h);
        // True while any modal dialog on this thread has ended but its window still exists.
        if (w && w->threadId == threadId && w->kind == WindowKind::Dialog && w->dialog.modal && w->dialog.ended)
            return true;
    }
    return false;
}

} // namespace platform

BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    auto w = FindWindowObject(hDlg);
    if (!w)
        return FALSE;
    // Runs on the dialog's thread. It marks the dialog ended, stores the result and hides the
    // window, then wakes that thread so its modal loop checks the ended flag again.
    return OnWindowThread<BOOL>(hDlg, FALSE, [&](Window& d) {
        d.dialog.ended = true;
        d.dialog.result = nResult;
        ShowWindow(hDlg, SW_HIDE);
        WakeThread(d.threadId);
        return TRUE;
    });
}

HWND CreateDialogParam(HINSTANCE, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    const DialogTemplate* t = TemplateNamed(lpTemplateName);
    // Creates a modeless dialog from a template id, or returns null when no template matches.
    return t ? CreateDialogFromTemplate(*t, hWndParent, lpDialogFunc, dwInitParam, nullptr) : nullptr;
}

INT_PTR DialogBoxParam(HINSTANCE, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    const DialogTemplate* t = TemplateNamed(lpTemplateName);
    // Returns -1 when no template matches or the dialog could not be created.
    return t ? RunModalDialog(*t, hWndParent, lpDialogFunc, dwInitParam, nullptr) : -1;
}
