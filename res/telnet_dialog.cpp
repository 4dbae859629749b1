// Dialog template 137: the telnet console.
#include "res/resource.h"
#include "res/templates.h"
#include "win32/user.h"

#include <iterator>

namespace {

// kLineEdit adds a border, a tab stop and horizontal scrolling for the single-line input and port
// fields.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kLineEdit = kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// STOP starts disabled, so at first only Start can be clicked. UDS_AUTOBUDDY takes the control
// just before the spin in creation order as its buddy, here IDC_EDIT_PORT, so moving that entry
// changes which edit the spin drives. UDS_SETBUDDYINT writes the spin's value into it as a number,
// and UDS_NOTHOUSANDS leaves out thousands separators.
const platform::DialogItemTemplate kItems[] = {
    {IDC_BTN_START, "BUTTON", "Start", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 7, 4, 39, 13},
    {IDC_BTN_STOP, "BUTTON", "STOP", kChild | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 0, 48, 4, 40, 13},
    {IDC_IPADDRESS_SERVER, "SysIPAddress32", "", kChild | WS_TABSTOP, 0, 127, 4, 69, 12},
    {IDC_EDIT_INPUT, "EDIT", "", kLineEdit, 0, 7, 32, 189, 14},
    {IDC_EDIT_OUTPUT, "EDIT", "",
     kChild | ES_MULTILINE | ES_READONLY | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL |
         WS_BORDER | WS_TABSTOP,
     0, 7, 48, 189, 195},
    {IDC_EDIT_PORT, "EDIT", "", kLineEdit, 0, 161, 18, 21, 12},
    {IDC_SPIN_PORT, "msctls_updown32", "", kChild | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS,
     0, 184, 17, 11, 13},
    {IDC_STATIC, "STATIC", "Port", kChild | SS_LEFT, 0, 144, 20, 13, 9},
    {IDC_STATIC, "STATIC", "Host IP", kChild | SS_LEFT, 0, 101, 6, 24, 8},
    {IDC_CHECK_REMOTE, "BUTTON", "remote", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 12, 20, 34, 10},
};

} // namespace

// The console is resizable through its thick frame, but it has no maximize box.
platform::DialogTemplate TelnetDialogTemplate()
{
    return {IDD_TELNET_DIALOG,
            WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
            0,
            0, 0, 203, 250,
            "Telnet",
            0,
            "System", 10,
            kItems, static_cast<int>(std::size(kItems))};
}
