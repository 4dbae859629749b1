// The main dialog's commands driven as a user would: Connect, Disconnect, the menu switches, About.
#include "app_test.h"
#include "support/pty.h"
#include "support/stderr_capture.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <functional>

namespace {

// Reads the serial link's connected flag on the user-interface thread.
bool Connected(support::AppRun& app)
{
    return ReadDialog(app, [](CVarnelDlg& d) { return d.m_serial.m_bConnected.load() != 0; });
}

// The output speed held in the current terminal settings of fd, here the slave end that the
// program opened.
speed_t LineSpeed(int fd)
{
    termios tio{};
    tcgetattr(fd, &tio);
    return cfgetospeed(&tio);
}

TEST(Connect, MissingPortShowsComOpenErrorAndChangesNoControl)
{
    support::AppRun app;
    HWND main = app.Start();
    ASSERT_NE(main, nullptr);
    auto& r = app.robot;
    // COM7 names a path that does not exist, so its open fails.
    support::DeviceFolder::Link("com7", app.dir.Path() + "/no-such-device");

    // Index 6 of the port list is COM7, as the port number read afterwards shows.
    r.Select(app.Item(IDC_COMBO_PORT), 6);
    {
        support::StderrCapture err;
        // The click runs in the background so that this thread can wait for the modal box and
        // answer it.
        auto click = app.ClickInBackground(app.Item(ID_CONNECT));
        auto box = r.WaitMessageBox();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, "COM OPEN ERROR");
        EXPECT_EQ(box->caption, "ERROR");
        EXPECT_EQ(box->type, static_cast<UINT>(MB_OK));
        EXPECT_EQ(box->owner, main);
        // Beside the box, the cause for a person on standard error.
        EXPECT_EQ(err.Take(), std::string(program_invocation_short_name) + ": cannot open COM7 (" +
                                  support::DeviceFolder::Path() + "/com7): no such device\n");
        r.AnswerMessageBox(IDOK);
    }
    // The chosen port stays recorded even though its open failed.
    EXPECT_EQ(ReadDialog(app, [](CVarnelDlg& d) { return static_cast<int>(d.m_serial.m_nPort); }), 7);
    EXPECT_FALSE(Connected(app));
    EXPECT_TRUE(r.Enabled(app.Item(ID_CONNECT)));
    // The consoles and Abort stay off after a failed connect.
    for (int id : {ID_DISCONNECT, ID_ABORT, ID_DEBUG, ID_TELNET})
        EXPECT_FALSE(r.Enabled(app.Item(id))) << id;
}

TEST(Connect, OpensThePortAt9600AndDisconnectClosesIt)
{
    support::PtyPair pty;
    // The pty's slave end is linked as com1, the port the connect uses when none is selected.
    support::DeviceFolder::Link("com1", pty.SlavePath());
    support::AppRun app;
    HWND main = app.Start();
    ASSERT_NE(main, nullptr);
    auto& r = app.robot;

    for (int round = 0; round < 2; ++round) { // a second connection after the first one's end
        r.Click(app.Item(ID_CONNECT));
        EXPECT_TRUE(r.ShownMessageBoxes().empty());
        EXPECT_TRUE(Connected(app));
        EXPECT_FALSE(r.Enabled(app.Item(ID_CONNECT)));
        EXPECT_TRUE(r.Enabled(app.Item(ID_DISCONNECT)));
        EXPECT_FALSE(r.Enabled(app.Item(ID_ABORT)));
        EXPECT_TRUE(r.Enabled(app.Item(ID_DEBUG)));
        EXPECT_TRUE(r.Enabled(app.Item(ID_TELNET)));
        // Opening sets the line to 9600 baud, which is read back from the slave end.
        EXPECT_EQ(LineSpeed(pty.SlaveFd()), static_cast<speed_t>(B9600));
        // While connected, the program holds the device's lock.
        EXPECT_FALSE(PortFree(pty.SlavePath()));

        r.Click(app.Item(ID_DISCONNECT));
        EXPECT_FALSE(Connected(app));
        EXPECT_TRUE(r.Enabled(app.Item(ID_CONNECT)));
        EXPECT_FALSE(r.Enabled(app.Item(ID_DISCONNECT)));
        EXPECT_FALSE(r.Enabled(app.Item(ID_ABORT)));
        EXPECT_TRUE(r.Enabled(app.Item(ID_DEBUG))) << "Disconnect leaves the consoles' buttons";
        // Disconnect releases the lock, so the second round can open the port again.
        EXPECT_TRUE(PortFree(pty.SlavePath()));
    }
}

// One menu step: the command chosen, the item that must then be checked, the item that must not
// be, and the flag the dialog must then hold.
struct Switch {
    UINT command;
    UINT checked;
    UINT unchecked;
    int flag;
};

void RunSwitches(support::AppRun& app, const std::vector<Switch>& steps, const std::function<int(CVarnelDlg&)>& readFlag)
{
    auto& r = app.robot;
    for (const Switch& s : steps) {
        r.Menu(app.Main(), s.command);
        // The marks and the flag are read only after the program has handled the command.
        app.Settle();
        EXPECT_EQ(r.MenuState(app.Main(), s.checked) & MF_CHECKED, static_cast<UINT>(MF_CHECKED)) << s.command;
        EXPECT_EQ(r.MenuState(app.Main(), s.unchecked) & MF_CHECKED, 0u) << s.command;
        // readFlag runs on the user-interface thread through ReadDialog.
        EXPECT_EQ(ReadDialog(app, readFlag), s.flag) << s.command;
    }
}

TEST(MenuSwitches, ChannelListAndTelnetModeMoveTheirMarksAndFlags)
{
    support::AppRun app;
    ASSERT_NE(app.Start(), nullptr);
    // Each switch twice: choosing the item that has the mark changes nothing.
    RunSwitches(app,
                {{ID_CLEAR_CHANNEL_LIST, ID_CLEAR_CHANNEL_LIST, ID_KEEP_CHANNEL_LIST, 0},
                 {ID_CLEAR_CHANNEL_LIST, ID_CLEAR_CHANNEL_LIST, ID_KEEP_CHANNEL_LIST, 0},
                 {ID_KEEP_CHANNEL_LIST, ID_KEEP_CHANNEL_LIST, ID_CLEAR_CHANNEL_LIST, 1},
                 {ID_KEEP_CHANNEL_LIST, ID_KEEP_CHANNEL_LIST, ID_CLEAR_CHANNEL_LIST, 1}},
                [](CVarnelDlg& d) { return static_cast<int>(d.m_serial.m_bKeepChannelList.load()); });
    // Client mode holds m_bTelnetServer at 0, and server mode holds it at 1.
    RunSwitches(app,
                {{ID_CLIENT_MODE, ID_CLIENT_MODE, ID_SERVER_MODE, 0},
                 {ID_CLIENT_MODE, ID_CLIENT_MODE, ID_SERVER_MODE, 0},
                 {ID_SERVER_MODE, ID_SERVER_MODE, ID_CLIENT_MODE, 1},
                 {ID_SERVER_MODE, ID_SERVER_MODE, ID_CLIENT_MODE, 1}},
                [](CVarnelDlg& d) { return static_cast<int>(d.m_bTelnetServer); });
}

// Texts of parent's direct children in z-order, the order the About test indexes.
std::vector<std::string> ChildTexts(platform::robot::Robot& r, HWND parent)
{
    std::vector<std::string> texts;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        texts.push_back(r.Text(c));
    return texts;
}

TEST(About, OpensFromHelpAndFromTheSystemMenuAndHowToUpgradeStaysInert)
{
    support::AppRun app;
    HWND main = app.Start();
    ASSERT_NE(main, nullptr);
    auto& r = app.robot;

    r.Menu(main, ID_HOW_TO_UPGRADE);
    app.Settle();
    // A single top-level window means the grayed item opened nothing.
    EXPECT_EQ(r.TopLevels().size(), 1u);
    EXPECT_EQ(r.MenuState(main, ID_HOW_TO_UPGRADE) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));

    // Help > About, closed with OK; then the system menu's item, closed with Esc.
    const std::function<void()> openers[] = {[&] { r.Menu(main, ID_ABOUT); }, [&] { r.SystemCommand(main, IDM_ABOUTBOX); }};
    const UINT closeKeys[] = {VK_RETURN, VK_ESCAPE};
    for (int i = 0; i < 2; ++i) {
        openers[i]();
        HWND about = r.WaitWindow("About Varnel");
        ASSERT_NE(about, nullptr) << i;
        EXPECT_FALSE(r.Enabled(main)) << "the box is modal to the main dialog";
        std::vector<std::string> texts = ChildTexts(r, about);
        // The first child's text is not checked; the second is the program's name, the third is
        // any text and the fourth is the OK button.
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[1], "Varnel");
        EXPECT_FALSE(texts[2].empty());
        EXPECT_EQ(texts[3], "OK");
        // The box's static icon must be the one the main window carries.
        EXPECT_EQ(r.StaticIcon(r.Item(about, IDC_STATIC)), r.Icon(main, true));
        // Sent to the OK button, the key ends the box in both cases.
        r.Key(r.Item(about, IDOK), closeKeys[i]);
        // The box may take a moment to go, so the test waits for it before checking that the main
        // window is enabled again.
        EXPECT_TRUE(r.WaitUntil([&] { return !r.Exists(about); })) << i;
        EXPECT_TRUE(r.Enabled(main));
    }
}

} // namespace
