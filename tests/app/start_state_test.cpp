// The main dialog as a user first sees it: no command line, no settings file.
#include "app_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> PortNames()
{
    std::vector<std::string> names;
    // COM1 to COM50, so COMn sits at index n-1.
    for (int i = 1; i <= 50; ++i)
        names.push_back("COM" + std::to_string(i));
    return names;
}

TEST(StartState, ControlsMenusAndLinkWithoutCommandLineOrSettings)
{
    support::AppRun app;
    HWND main = app.Start();
    ASSERT_NE(main, nullptr);
    auto& r = app.robot;

    EXPECT_EQ(r.Text(main), support::kMainTitle);
    RECT client = r.ClientRect(main);
    EXPECT_EQ(client.right, 465); // 310 x 71 dialog units in 8-point "MS Sans Serif"
    EXPECT_EQ(client.bottom, 115);

    struct List {
        int id;
        std::vector<std::string> items;
        int selection;
    };
    // Start selections: the last baud entry (115200), "Program Only" as the kind, and "Download".
    const List lists[] = {
        {IDC_COMBO_PORT, PortNames(), 0},
        {IDC_COMBO_BAUD, {"9600", "19200", "38400", "57600", "115200"}, 4},
        {IDC_COMBO_KIND,
         {"Boot Only", "Data Only", "Program Only", "Program All", "SatcoDX", "Still Image", "KeyData", "Brindock",
          "Vodov"},
         2},
        {IDC_COMBO_DIRECTION, {"Download", "Upload"}, 0},
    };
    for (const List& list : lists) {
        HWND h = app.Item(list.id);
        EXPECT_EQ(r.Items(h), list.items) << list.id;
        EXPECT_EQ(r.Selection(h), list.selection) << list.id;
        EXPECT_TRUE(r.Enabled(h)) << list.id;
    }
    EXPECT_EQ(r.Focus(), app.Item(IDC_COMBO_PORT));

    struct Button {
        int id;
        const char* text;
        bool enabled;
    };
    // Only Connect and Load start enabled; all six buttons are visible.
    const Button buttons[] = {
        {ID_CONNECT, "Connect", true}, {ID_DISCONNECT, "Disconnect", false}, {ID_ABORT, "Abort", false},
        {ID_LOAD, "Load", true},       {ID_DEBUG, "Debug", false},           {ID_TELNET, "Telnet", false},
    };
    for (const Button& b : buttons) {
        HWND h = app.Item(b.id);
        EXPECT_EQ(r.Text(h), b.text);
        EXPECT_EQ(r.Enabled(h), b.enabled) << b.text;
        EXPECT_TRUE(r.Visible(h)) << b.text;
    }

    EXPECT_EQ(r.Text(app.Item(IDC_STATIC_STATUS)), "");
    EXPECT_EQ(r.Position(app.Item(IDC_PROGRESS)), 0);
    EXPECT_EQ(r.Text(app.Item(IDC_STATIC_FLASH_WRITE)), "Flash Write...");
    // The label text is set although it starts hidden.
    EXPECT_FALSE(r.Visible(app.Item(IDC_STATIC_FLASH_WRITE)));

    struct Item {
        UINT id;
        UINT state; // MF_CHECKED | MF_GRAYED
    };
    // Keep and Server Mode start checked and How To Upgrade grayed; every other item is neither.
    const Item items[] = {
        {ID_LOAD, 0},
        {IDOK, 0},
        {ID_CLEAR_CHANNEL_LIST, 0},
        {ID_KEEP_CHANNEL_LIST, MF_CHECKED},
        {ID_SERVER_MODE, MF_CHECKED},
        {ID_CLIENT_MODE, 0},
        {ID_HOW_TO_UPGRADE, MF_GRAYED},
        {ID_ABOUT, 0},
    };
    for (const Item& it : items)
        EXPECT_EQ(r.MenuState(main, it.id) & (MF_CHECKED | MF_GRAYED), it.state) << it.id;

    std::vector<std::string> sys = r.SystemMenuItems(main);
    ASSERT_GE(sys.size(), 2u);
    // The system menu must end with a separator followed by the About entry.
    EXPECT_EQ(sys[sys.size() - 2], "-");
    EXPECT_EQ(sys.back(), "&About Varnel...");

    HICON icon = r.Icon(main, true);
    EXPECT_NE(icon, nullptr);
    // The big and the small icon must be the same handle.
    EXPECT_EQ(r.Icon(main, false), icon);

    // The fields agree with the menu checks and the empty status seen above.
    EXPECT_TRUE(ReadDialog(app, [](CVarnelDlg& d) { return d.m_serial.m_bKeepChannelList == 1; }));
    EXPECT_TRUE(ReadDialog(app, [](CVarnelDlg& d) { return d.m_bTelnetServer == 1; }));
    EXPECT_TRUE(ReadDialog(app, [](CVarnelDlg& d) { return d.m_szFilePath[0] == 0; }));
    EXPECT_TRUE(ReadDialog(app, [](CVarnelDlg& d) { return d.m_pDebugDlg == nullptr && d.m_pTelnetDlg == nullptr; }));
    EXPECT_FALSE(ReadDialog(app, [](CVarnelDlg& d) { return d.m_serial.m_bConnected.load() != 0; }));
}

TEST(StartState, MinimisedWindowDrawsTheIconCentred)
{
    support::AppRun app;
    HWND main = app.Start();
    ASSERT_NE(main, nullptr);
    auto& r = app.robot;

    r.SystemCommand(main, SC_MINIMIZE);
    // Waits until the window is minimised and at least one icon drawing has been recorded.
    ASSERT_TRUE(r.WaitUntil([&] { return r.Minimized(main) && !r.DrawnIcons(main).empty(); }));
    RECT client = r.ClientRect(main);
    auto drawn = r.DrawnIcons(main).back();
    EXPECT_EQ(drawn.second, r.Icon(main, true));
    // Centred with rounding up. For example, a client width of 37 and an icon of 32 give (37 - 32
    // + 1) / 2 = 3.
    EXPECT_EQ(drawn.first.x, (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2);
    EXPECT_EQ(drawn.first.y, (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2);

    HICON dragIcon = nullptr;
    // Sent on the user-interface thread; the answer must be the big icon.
    r.OnUi([&] { dragIcon = reinterpret_cast<HICON>(SendMessage(main, WM_QUERYDRAGICON, 0, 0)); });
    EXPECT_EQ(dragIcon, r.Icon(main, true));
}

} // namespace
