/*
 * Builds one fixed resource set from static tables keyed by the header's ids: a dialog holding
 * thirteen controls, a menu bar with one drop-down and a submenu, a 2-by-2 icon and one string.
 * Each table is handed to the next by pointer plus a count, and Resources() returns a reference to
 * the single static set, so every caller sees the same data.
 */
#include "support/test_resources.h"

#include "win32/user.h"

namespace testres {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

const platform::DialogItemTemplate kItems[] = {
    {kButton, "BUTTON", "Push", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 4, 4, 50, 14},
    {kCheck, "BUTTON", "Check", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 60, 4, 50, 10},
    {kCombo, "COMBOBOX", "", kChild | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 4, 20, 60, 50},
    {kStatic, "STATIC", "Label", kChild | SS_RIGHT, 0, 70, 20, 60, 8},
    {kProgress, "msctls_progress32", "", kChild | WS_BORDER, 0, 4, 36, 120, 8},
    {kList, "LISTBOX", "", kChild | WS_TABSTOP | LBS_NOTIFY | LBS_EXTENDEDSEL | WS_VSCROLL, 0, 4, 48, 120, 40},
    {kEdit, "EDIT", "", kChild | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 0, 130, 4, 60, 12},
    {kMultiEdit, "EDIT", "", kChild | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_WANTRETURN, 0, 130, 20, 60, 40},
    {kRich, "RICHEDIT", "", kChild | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_WANTRETURN, 0, 130, 64, 60, 30},
    {kSpinEdit, "EDIT", "", kChild | WS_TABSTOP | WS_BORDER, 0, 4, 92, 30, 12},
    {kSpin, "msctls_updown32", "", kChild | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 34, 92, 10, 12},
    {kIp, "SysIPAddress32", "", kChild | WS_TABSTOP, 0, 60, 92, 60, 12},
    {kIconStatic, "STATIC", "502", kChild | SS_ICON, 0, 200, 4, 20, 20},
};

const platform::DialogTemplate kDialogs[] = {
    {kDialog, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_ACCEPTFILES, 0, 0, 240, 110,
     "Test Dialog", kMenu, "MS Sans Serif", 8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])},
};

const platform::MenuItemTemplate kSub[] = {
    {"Sub Item", kSubItem, 0, nullptr, 0},
};
const platform::MenuItemTemplate kFile[] = {
    {"Item", kMenuItem, 0, nullptr, 0},
    {nullptr, 0, 0, nullptr, 0},
    {"Gray", kMenuGray, MF_GRAYED, nullptr, 0},
    {"Submenu", 0, 0, kSub, 1},
};
const platform::MenuItemTemplate kBar[] = {
    {"&File", 0, 0, kFile, 4},
};
const platform::MenuTemplate kMenus[] = {{kMenu, kBar, 1}};

const std::uint32_t kPixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
// Width 2 times height 2 must equal kPixels' four entries.
const platform::IconTemplate kIcons[] = {{kIcon, 2, 2, kPixels}};
const platform::StringTemplate kStrings[] = {{101, "&About Test..."}};

// Each count is 1, matching the single entry of each table.
const platform::ResourceSet kResources = {kDialogs, 1, kMenus, 1, kIcons, 1, kStrings, 1};

} // namespace

const platform::ResourceSet& Resources() { return kResources; }

} // namespace testres
