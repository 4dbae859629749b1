// The layer's window objects, thread queues and the hooks between them. Internal to the platform layer.
//
// Rules of a window's state:
// - Handles map to Window objects in one registry, guarded by the kernel lock (KernelLock()).
//   FindWindowObject takes the lock only for the look-up and returns a shared_ptr: a caller that holds one
//   may keep using the object after DestroyWindow has taken its handle away.
// - Fixed from creation on, and so readable on any thread: handle, threadId, kind, className, parent, owner.
// - Every other field belongs to the window's owner thread (threadId, the thread that created it): only
//   that thread reads or writes it, without a lock. A call made on another thread moves itself to the
//   owner first, by a sent message or OnWindowThread, and waits there.
//   Exceptions: GetDlgCtrlID, GetMenu and GetSystemMenu read id, menu and sysMenu on the calling thread,
//   and worker tasks call them; the program sets these fields while it builds the window, before another
//   thread knows its handle. The other calls that do not move (GetWindowLongPtr, SetWindowLongPtr,
//   InvalidateRect, UpdateWindow, ClientToScreen, the `...ByUser` calls) are for the owner thread only.
// - No lock is held while a window procedure, a hook or a view runs: each of them may send messages.
// - Views are called on the owner thread (the user-interface thread, which creates every window of the
//   program). They read a window's state directly, and change it only through the `...ByUser` calls and
//   messages, as a person's actions would.
// - Every window carries the state structs of every kind; only those of its own kind are used.
#pragma once

#include "platform/view/view.h"
#include "win32/resource.h"
#include "win32/user.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using view::Change;

enum class WindowKind { Generic, Dialog, Button, CheckBox, ComboBox, Static, StaticIcon, ListBox, Edit, RichEdit, Progress, UpDown, IpAddress };

// Combo boxes and list boxes.
struct ListState {
    // Deques: a console's list drops its oldest line for each new one.
    std::deque<std::string> items;
    std::deque<bool> selected; // list box with extended selection
    int curSel = -1;            // combo box selection, single-selection list box
    int anchor = -1;
    int caret = -1;
    int topIndex = 0; // the first item that the list shows
};

// One replacement in an edit's text: `removed` bytes at `start` gave way to `inserted`.
struct TextChange {
    std::size_t start = 0;
    std::size_t removed = 0;
    std::string inserted;
};

// Edits and rich edits; the text itself is the window's.
struct EditState {
    std::size_t selStart = 0;
    std::size_t selEnd = 0;
    std::size_t limit = 0; // 0: the control's default
    // The last change of the text, for views that mirror it piece by piece (Change::TextEdit).
    TextChange lastChange;
};

// Check boxes.
struct ButtonState {
    int check = 0;
};

// Static controls that show an icon.
struct StaticIconState {
    HICON icon = nullptr;
};

// Progress bars: a position within a range.
struct ProgressState {
    int low = 0;
    int high = 100;
    int pos = 0;
};

// Up-down controls: a position within a range (a low end above the high end steps the other way), and the
// edit that shows it.
struct UpDownState {
    int low = 100;
    int high = 0;
    int pos = 0;
    HWND buddy = nullptr;
};

// IPv4 address fields.
struct IpAddressState {
    DWORD address = 0; // first byte in the high bits
    bool blank = true;
};

// Dialogs.
struct DialogState {
    DLGPROC proc = nullptr;
    LONG_PTR msgResult = 0; // DWLP_MSGRESULT
    bool modal = false;
    bool ended = false; // EndDialog was called
    INT_PTR result = 0; // EndDialog's result
    int baseUnitX = 6;  // the template font's dialog base units
    int baseUnitY = 13;
};

// Top-level windows: the frame around the client area.
struct TopLevelState {
    bool centred = false; // shown centred (over its owner, or on the screen) unless it moved first
    bool minimized = false;
    HMENU menu = nullptr;
    HMENU sysMenu = nullptr;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
};

// Painting, and its record for tests.
struct PaintState {
    bool pending = false;                              // invalidated and not painted yet
    std::vector<std::pair<POINT, HICON>> drawnIcons; // the icons drawn at the last paint
};

struct Window {
    // Fixed from creation on.
    HWND handle = nullptr;
    DWORD threadId = 0;
    WindowKind kind = WindowKind::Generic;
    std::string className;
    HWND parent = nullptr; // children: the parent; top-level: nullptr
    HWND owner = nullptr;  // top-level: the owner window
    // The owner thread's.
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0; // without WS_VISIBLE: `visible` holds that
    DWORD exStyle = 0;
    int id = 0;
    RECT rect{}; // children: in the parent's client area; top-level: outer rectangle on the screen
    std::string text;
    bool enabled = true;
    bool visible = false;
    bool destroying = false;
    std::vector<HWND> children; // template (tab) order
    HWND lastFocus = nullptr;   // the child that had the focus last; a dialog gives it back the focus
    PaintState paint;
    // The state of each kind.
    TopLevelState topLevel;
    DialogState dialog;
    ButtonState button;
    StaticIconState staticIcon;
    ProgressState progress;
    UpDownState upDown;
    IpAddressState ipAddress;
    ListState list;
    EditState edit;
};

// ---- the registry

std::shared_ptr<Window> FindWindowObject(HWND h);
// All live windows, in the order of their creation; call on any thread.
std::vector<HWND> AllWindows();
bool IsOwnerThread(HWND h);

// Runs fn on `threadId`'s message loop and waits (serving messages sent to this thread meanwhile).
// Returns false when the thread has no queue any more. On the same thread fn runs at once.
bool RunOnThread(DWORD threadId, const std::function<void()>& fn);
// As RunOnThread, but gives up when the thread has not begun fn within timeoutMs: false then.
bool RunOnThreadWithin(DWORD threadId, const std::function<void()>& fn, DWORD timeoutMs);

// Runs fn on the window's owner thread; returns `fallback` when the window is gone.
template <typename R, typename F>
R OnWindowThread(HWND h, R fallback, F fn)
{
    auto w = FindWindowObject(h);
    if (!w)
        return fallback;
    if (IsOwnerThread(h))
        return fn(*w);
    R result = fallback;
    RunOnThread(w->threadId, [&] {
        auto again = FindWindowObject(h);
        if (again)
            result = fn(*again);
    });
    return result;
}

// ---- creation

// Creates and registers a window object owned by the calling thread and tells the view. The caller sets
// what the window's kind needs on the returned window, then sends the window its first messages.
HWND CreateWindowObject(WindowKind kind, const std::string& className, HWND parent, HWND owner, DWORD style,
                        DWORD exStyle, int id, const RECT& rect, const std::string& text);
WindowKind KindForClass(const char* className, DWORD style);
WNDPROC ProcForKind(WindowKind kind);

// ---- geometry

// Non-client metrics of a top-level window: offset of the client area and the extra size.
RECT NonClientInsets(const Window& w);
// The top-level window of h (h itself when it has no parent).
HWND TopLevelOf(HWND h);

// A window's rectangle helpers.
inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }

// ---- notifications

// Tells the view in force what changed in a window.
void NotifyView(HWND h, Change what);
// Sends WM_COMMAND with a notification code from a control to its parent.
void NotifyParent(HWND control, WORD code);

// ---- message queues

// The pre-translation hook that the framework installs (walks its window objects); returns true when consumed.
void SetPreTranslateHook(bool (*hook)(MSG*));
// Processes sent messages, then at most one posted message (pre-translated and dispatched).
// With `wait`, blocks until something arrives when nothing is pending. Returns false when WM_QUIT was taken.
bool PumpOnce(bool wait);
// Runs a message box or file dialog of `owner` (a window, or null) on the user-interface thread. `show` has
// the view show it and gives the view's answer the call `answered` (true for the answer that counts: the
// first, while the run waits for it). Meanwhile the owner's top-level window takes no input; the windows
// above it and those it owns do. Nobody is left to answer once the owner, or a window above it (its parent
// or owner, up to the top), is gone, is being destroyed, or is a modal dialog whose run has ended (the main
// dialog at the program's end): the run then ends without an answer and `takeDown` has the view take it
// down; asked for then, nothing is shown.
void RunOwnedModal(HWND owner, const std::function<void(const std::function<bool()>& answered)>& show,
                   const std::function<void()>& takeDown);
// Runs the UI loop until `done()` is true; WM_QUIT is put back for the outer loop.
void RunModalLoop(const std::function<bool()>& done);
// The same for a condition that nothing signals (a socket's connect): `done()` is asked again after each
// message and at least every pollMs. Returns false when WM_QUIT came first (it stays for the outer loop).
bool RunModalLoopPolling(const std::function<bool()>& done, DWORD pollMs);
// A modal dialog of the calling thread has been ended and waits for the nested loops above its own to
// return (the main dialog at the program's end, say).
bool ModalDialogEnding();
// Wakes a thread's loop (after its state changed from a view callback, say).
void WakeThread(DWORD threadId);
// Gives the calling thread its message queue now (it is made on first use otherwise).
void EnsureThreadQueue();
// The user-interface thread (the application's thread), for message boxes asked for on workers.
void SetUiThread(DWORD threadId);
DWORD UiThread();
// Waits for kernel objects while serving messages sent to this thread.
DWORD WaitServingSentMessages(DWORD count, const HANDLE* handles, DWORD milliseconds);

// ---- painting

// Dispatches one pending WM_PAINT of this thread's windows; true when it did.
bool PaintPending();

// ---- focus and keys

// Sets the focus without WM_KILLFOCUS and WM_SETFOCUS (for a window that goes or can no longer take it).
void SetFocusDirect(HWND h);

// The keyboard state table that views keep current.
void SetKeyDown(int vk, bool down);
void ResetKeyState();
// The character a key makes with the current shift state (0: none).
char CharForKey(int vk);

// Views that edit text natively ask key routing to stop before a key reaches such a control.
void SetViewEditsNatively(bool on);
// True when the last routed key was left for the view's native control.
bool KeyLeftForView();
// The framework's pre-translation, or the dialog keys of the message's dialog; true when consumed.
bool RunPreTranslate(MSG& msg);
// Routes a key message as the message loop would: pre-translation, dialog keys, then the control.
void RouteKeyMessage(MSG& msg);

// ---- dialogs

// Dialogs from templates. `onCreated` runs right after the dialog window exists, before its first
// WM_SIZE, its controls and WM_INITDIALOG (the framework attaches its object there).
HWND CreateDialogFromTemplate(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param,
                              const std::function<void(HWND)>& onCreated);
// Runs a dialog modally: disables the owner, loops until EndDialog, destroys it, gives the result.
INT_PTR RunModalDialog(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param,
                       const std::function<void(HWND)>& onCreated);

// ---- menus and icons

// Menus as plain data, for views and the robot.
struct MenuItemInfo {
    std::string text;
    UINT id;
    UINT flags;
    HMENU popup;
};
std::vector<MenuItemInfo> MenuItems(HMENU h);
// Grays the system menu's Restore, Size, Minimize and Maximize as the window's styles and state say.
void ShowSystemMenuStates(HWND h);
// An icon's pixels (HICON values are the registered icon data).
const IconTemplate* IconData(HICON icon);

// ---- message boxes

// The default answer, and the one-line form that the headless view writes.
int DefaultButton(UINT type);
std::string MessageBoxLine(const std::string& caption, const std::string& text);

} // namespace platform
