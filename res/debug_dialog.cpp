// Dialog template 136: the debug console.
#include "res/resource.h"
#include "res/templates.h"
#include "win32/user.h"

#include <iterator>

namespace {

// Each item below ORs its own styles onto this visible-child base.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// LBS_EXTENDEDSEL lets the list select several lines at once. LBS_NOINTEGRALHEIGHT keeps its
// height exactly as given, even if the last line shows only in part. LBS_WANTKEYBOARDINPUT makes
// it send WM_VKEYTOITEM to the dialog on key presses. The rich edit is read-only, so the user can
// only scroll and select its text.
const platform::DialogItemTemplate kItems[] = {
    {IDC_LIST_LINES, "LISTBOX", "",
     kChild | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT | LBS_EXTENDEDSEL | WS_BORDER | WS_VSCROLL |
         WS_HSCROLL | WS_TABSTOP,
     0, 7, 130, 240, 107},
    {IDC_BTN_CAPTURE_ON, "BUTTON", "Capture ON", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 9, 8, 40, 14},
    {IDC_BTN_CAPTURE_OFF, "BUTTON", "Capture OFF", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 53, 8, 44, 14},
    {IDC_RICHEDIT_TEXT, "RICHEDIT", "",
     kChild | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY | ES_WANTRETURN | WS_BORDER | WS_VSCROLL |
         WS_HSCROLL | WS_TABSTOP,
     0, 7, 26, 240, 101},
};

} // namespace

// WS_THICKFRAME with the minimize and maximize boxes makes the console resizable. DS_SETFONT makes
// the dialog use the "System" 10 face given below.
platform::DialogTemplate DebugDialogTemplate()
{
    return {IDD_DEBUG_DIALOG,
            WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                DS_SETFONT | DS_LOCALEDIT,
            0,
            0, 0, 254, 244,
            "DEBUG",
            0,
            "System", 10,
            kItems, static_cast<int>(std::size(kItems))};
}
