// Dialog template 102: the main dialog.
#include "res/resource.h"
#include "res/templates.h"
#include "win32/user.h"

#include <iterator>

namespace {

// kList and kButton extend this base; the Flash Write label uses WS_CHILD alone instead.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kList = kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kButton = kChild | BS_PUSHBUTTON | WS_TABSTOP;

// The Flash Write label has no WS_VISIBLE, so it starts hidden until shown. For a drop-down-list
// combo box, the height given (40, 50, 57) includes its dropped-down list, so it sets how many
// entries show without scrolling.
const platform::DialogItemTemplate kItems[] = {
    {IDC_COMBO_PORT, "COMBOBOX", "", kList, 0, 4, 3, 47, 40},
    {IDC_COMBO_KIND, "COMBOBOX", "", kList, 0, 97, 3, 59, 50},
    {ID_CONNECT, "BUTTON", "Connect", kButton, 0, 204, 3, 50, 14},
    {ID_DISCONNECT, "BUTTON", "Disconnect", kButton, 0, 256, 3, 50, 14},
    {IDC_PROGRESS, "msctls_progress32", "", kChild | WS_BORDER, 0, 4, 59, 302, 9},
    {ID_ABORT, "BUTTON", "Abort", kButton, 0, 4, 35, 46, 14},
    {IDC_STATIC_STATUS, "STATIC", "", kChild | SS_RIGHT, 0, 152, 41, 151, 12},
    {ID_LOAD, "BUTTON", "Load", kButton, 0, 4, 19, 46, 14},
    {IDC_COMBO_DIRECTION, "COMBOBOX", "", kList, 0, 157, 3, 46, 40},
    {IDC_STATIC_FLASH_WRITE, "STATIC", "Flash Write...", WS_CHILD | SS_CENTER, 0, 52, 47, 48, 8},
    {IDC_COMBO_BAUD, "COMBOBOX", "", kList, 0, 52, 3, 44, 57},
    {ID_DEBUG, "BUTTON", "Debug", kButton, 0, 204, 20, 50, 14},
    {ID_TELNET, "BUTTON", "Telnet", kButton, 0, 256, 20, 50, 14},
};

} // namespace

// WS_EX_ACCEPTFILES lets files be dropped onto the dialog. IDR_MAINMENU attaches the menu bar that
// MainMenuTemplate builds under the same id.
platform::DialogTemplate MainDialogTemplate()
{
    return {IDD_VARNEL_DIALOG,
            WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME,
            WS_EX_APPWINDOW | WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES,
            0, 0, 310, 71,
            "Varnel",
            IDR_MAINMENU,
            "MS Sans Serif", 8,
            kItems, static_cast<int>(std::size(kItems))};
}
