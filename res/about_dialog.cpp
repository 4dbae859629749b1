// Dialog template 100: the About box.
#include "res/resource.h"
#include "res/templates.h"
#include "win32/user.h"

#include <iterator>

namespace {

// Every item below is a visible child window; only the OK button adds a tab stop.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The OK button's id is IDOK and it has BS_DEFPUSHBUTTON, so Enter presses it. The SS_ICON
// static's text "128" names icon resource IDR_MAINFRAME by number.
const platform::DialogItemTemplate kItems[] = {
    {IDC_STATIC, "STATIC", "128", kChild | SS_ICON, 0, 11, 17, 20, 20},
    {IDC_STATIC, "STATIC", "Varnel", kChild | SS_LEFT | SS_NOPREFIX, 0, 40, 10, 119, 8},
    {IDC_STATIC, "STATIC", "Serial firmware upgrade tool", kChild | SS_LEFT, 0, 40, 25, 119, 8},
    {IDOK, "BUTTON", "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 178, 8, 50, 14},
};

} // namespace

platform::DialogTemplate AboutDialogTemplate()
{
    // The item count comes from std::size, so adding an item to kItems needs no other change.
    return {IDD_ABOUTBOX,
            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
            0,
            0, 0, 235, 55,
            "About Varnel",
            0,
            "MS Sans Serif", 8,
            kItems, static_cast<int>(std::size(kItems))};
}
