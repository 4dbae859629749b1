// The layer's window objects, thread queues and the hooks between them. Internal to the platform layer.
#pragma once

#include "win32/resource.h"
#include "win32/user.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class WindowKind { Generic, Dialog, Button, CheckBox, ComboBox, Static, StaticIcon, ListBox, Edit, RichEdit, Progress, UpDown, IpAddress };

struct Menu;

struct ListState {
    std::vector<std::string> items;
    std::vector<bool> selected; // list box with extended selection
    int curSel = -1;            // combo box selection, single-selection list box
    int anchor = -1;
    int caret = -1;
    int topIndex = 0;
};

struct EditState {
    std::size_t selStart = 0;
    std::size_t selEnd = 0;
    std::size_t limit = 0; // 0: the control's default
};

struct Window {
    HWND handle = nullptr;
    DWORD threadId = 0;
    WindowKind kind = WindowKind::Generic;
    std::string className;
    WNDPROC proc = nullptr;
    DLGPROC dlgProc = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR msgResult = 0;
    HWND parent = nullptr; // children: the parent; top-level: nullptr
    HWND owner = nullptr;  // top-level: the owner window
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    RECT rect{};    // children: in the parent's client area; top-level: outer rectangle on the screen
    bool centred = false; // top-level: shown centred (over its owner, or on the screen) unless it moved first
    std::string text;
    bool enabled = true;
    bool visible = false;
    bool minimized = false;
    bool destroying = false;
    HMENU menu = nullptr;
    HMENU sysMenu = nullptr;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    HICON staticIcon = nullptr;
    std::vector<HWND> children; // template (tab) order
    HWND lastFocus = nullptr;   // dialogs: the control that had the focus
    // dialog state
    bool endDialog = false;
    INT_PTR dialogResult = 0;
    bool modal = false;
    int baseUnitX = 6;
    int baseUnitY = 13;
    // control state
    ListState list;
    EditState edit;
    int check = 0;
    int rangeLow = 0;
    int rangeHigh = 100;
    int pos = 0;
    HWND buddy = nullptr;
    DWORD ipAddress = 0;
    bool ipBlank = true;
    // painting record for tests: the icons drawn at the last paint
    std::vector<std::pair<POINT, HICON>> drawnIcons;
    bool needsPaint = false;
    // the last change of an edit's text, for views that mirror it piece by piece
    std::size_t editStart = 0;
    std::size_t editRemoved = 0;
    std::string editInserted;
};

std::shared_ptr<Window> FindWindowObject(HWND h);
// All live windows (for views and the robot); call on any thread.
std::vector<HWND> AllWindows();
bool IsOwnerThread(HWND h);

// Runs fn on `threadId`'s message loop and waits (serving messages sent to this thread meanwhile).
// Returns false when the thread has no queue any more. On the same thread fn runs at once.
bool RunOnThread(DWORD threadId, const std::function<void()>& fn);

// Runs fn on the window's thread; returns `fallback` when the window is gone.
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

// Creates a window object; the caller fills it, then calls FinishCreate.
HWND CreateWindowObject(WindowKind kind, const std::string& className, HWND parent, HWND owner, DWORD style,
                        DWORD exStyle, int id, const RECT& rect, const std::string& text);
WindowKind KindForClass(const char* className, DWORD style);
WNDPROC ProcForKind(WindowKind kind);

// Non-client metrics of a top-level window: offset of the client area and the extra size.
RECT NonClientInsets(const Window& w);

// Sends WM_COMMAND with a notification code from a control to its parent.
void NotifyParent(HWND control, WORD code);

// The pre-translation hook that the framework installs (walks its window objects); returns true when consumed.
void SetPreTranslateHook(bool (*hook)(MSG*));
// Processes sent messages, then at most one posted message (pre-translated and dispatched).
// With `wait`, blocks until something arrives when nothing is pending. Returns false when WM_QUIT was taken.
bool PumpOnce(bool wait);
// Runs the UI loop until `done()` is true; WM_QUIT is put back for the outer loop.
void RunModalLoop(const std::function<bool()>& done);
// Wakes a thread's loop (after its state changed from a view callback, say).
void WakeThread(DWORD threadId);
// Gives the calling thread its message queue now (it is made on first use otherwise).
void EnsureThreadQueue();
// The user-interface thread (the application's thread), for message boxes asked for on workers.
void SetUiThread(DWORD threadId);
DWORD UiThread();

// The keyboard state table that views keep current.
void SetKeyDown(int vk, bool down);
void ResetKeyState();

// Dispatches one pending WM_PAINT of this thread's windows; true when it did.
bool PaintPending();
// The character a key makes with the current shift state (0: none).
char CharForKey(int vk);
// Waits for kernel objects while serving messages sent to this thread.
DWORD WaitServingSentMessages(DWORD count, const HANDLE* handles, DWORD milliseconds);

// Focus bookkeeping.
void SetFocusDirect(HWND h);

// View notification.
enum class Change { Created, Destroyed, Text, TextEdit, Enabled, Visible, Rect, Items, Selection, Check, Range, Position, Menu, Icon, Focus, Style };
void NotifyView(HWND h, Change what);

// Dialogs from templates. `onCreated` runs right after the dialog window exists, before its first
// WM_SIZE, its controls and WM_INITDIALOG (the framework attaches its object there).
HWND CreateDialogFromTemplate(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param,
                              const std::function<void(HWND)>& onCreated);
// Runs a dialog modally: disables the owner, loops until EndDialog, destroys it, gives the result.
INT_PTR RunModalDialog(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param,
                       const std::function<void(HWND)>& onCreated);
// The top-level window of h (h itself when it has no parent).
HWND TopLevelOf(HWND h);

// Views that edit text natively ask key routing to stop before a key reaches such a control.
void SetViewEditsNatively(bool on);
// True when the last routed key was left for the view's native control.
bool KeyLeftForView();
// The framework's pre-translation, or the dialog keys of the message's dialog; true when consumed.
bool RunPreTranslate(MSG& msg);
// Routes a key message as the message loop would: pre-translation, dialog keys, then the control.
void RouteKeyMessage(MSG& msg);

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

// Message boxes: the default answer, and the one-line form that the headless view writes.
int DefaultButton(UINT type);
std::string MessageBoxLine(const std::string& caption, const std::string& text);

// A window's rectangle helpers.
inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }

} // namespace platform
