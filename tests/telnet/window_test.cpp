// The console window: its start-up in both modes, the inert console without Windows Sockets, the Telnet
// button, resizing and closing.
#include "telnet_fixture.h"

#include "platform/testing.h"

#include <termios.h>

#include <thread>

namespace telnettest {
namespace {

using ConsoleWindow = TelnetTest;

TEST_F(ConsoleWindow, OpensInTheModeOfTheMenuAndAgainAfterClosing)
{
    // Connect also checks that the Disconnect button became enabled, so the pty's speed read just
    // after it is the rate the link opened at.
    Connect();
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &tio), 0);
    ASSERT_EQ(cfgetospeed(&tio), B9600);

    // No mode is chosen first, so the test expects the server caption from the mode the menu
    // starts in.
    ASSERT_NE(OpenConsole("Telnet Server"), nullptr);
    EXPECT_FALSE(Robot().Enabled(app.Item(ID_TELNET)));
    EXPECT_EQ(Robot().Text(Item(IDC_EDIT_PORT)), "2000");
    EXPECT_EQ(Robot().Range(Item(IDC_SPIN_PORT)), std::make_pair(2000, 4500));
    EXPECT_FALSE(Robot().Enabled(Item(IDC_IPADDRESS_SERVER)));
    EXPECT_TRUE(Robot().Enabled(StartButton()));
    EXPECT_FALSE(Robot().Enabled(StopButton()));
    // Opening the console changes the link's rate: 9600 before, 115200 after.
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B115200) << "the rate selected in the main dialog";

    // The Telnet command while a console is open makes none.
    CTelnetDlg* pFirst = ConsoleObject();
    // The command goes to the main dialog even though its button is disabled; the same object
    // afterwards shows that no second console was built.
    TelnetCommand();
    EXPECT_EQ(ConsoleObject(), pFirst);

    // CloseConsole waits until the window is hidden, so the main dialog's reference should already
    // be cleared and its Telnet button enabled again.
    EXPECT_TRUE(CloseConsole());
    EXPECT_EQ(ConsoleObject(), nullptr);
    EXPECT_TRUE(Robot().Enabled(app.Item(ID_TELNET)));

    ChooseMode(false);
    ASSERT_NE(OpenConsole("Telnet Client"), nullptr);
    // Reopening builds a fresh console object rather than showing the closed one again.
    EXPECT_NE(ConsoleObject(), pFirst);
    EXPECT_TRUE(Robot().Enabled(Item(IDC_IPADDRESS_SERVER)));
    // The client's server address starts as this machine's address, which the fixture pins to
    // loopback.
    EXPECT_EQ(Robot().Text(Item(IDC_IPADDRESS_SERVER)), "127.0.0.1");
}

TEST_F(ConsoleWindow, WithoutWindowsSocketsTheConsoleIsInert)
{
    // The injected WSAStartup failure makes the console start without Windows Sockets.
    platform::testing::InjectFailure(platform::testing::FailurePoint::WSAStartup);
    ChooseMode(true);
    {
        // The message box comes while the console starts up, inside the command.
        std::jthread command([this] { TelnetCommand(); });
        // The command is blocked inside the message box on the other thread; answering it lets the
        // command return, so the jthread's join at the end of the block does not hang.
        auto box = Robot().WaitMessageBox();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->caption, "Error");
        EXPECT_EQ(box->text, "Incorrect version of WS2_32.dll found");
        // The box has no owner window.
        EXPECT_EQ(box->owner, nullptr);
        Robot().AnswerMessageBox(IDOK);
    }

    // Without sockets the caption is neither "Telnet Server" nor "Telnet Client", and the address
    // field stays enabled even in server mode.
    ASSERT_NE(OpenConsole("Telnet"), nullptr);
    EXPECT_TRUE(Robot().Enabled(Item(IDC_IPADDRESS_SERVER)));
    HWND ip = Item(IDC_IPADDRESS_SERVER);
    LRESULT blank = 0;
    // IPM_ISBLANK returns nonzero when no field of the address control holds a value.
    Robot().OnUi([&] { blank = ::SendMessage(ip, IPM_ISBLANK, 0, 0); });
    EXPECT_NE(blank, 0);
    // Start does nothing here: it stays enabled, nothing is written, no socket becomes current and
    // every pool socket stays closed.
    Robot().Click(StartButton());
    EXPECT_TRUE(Robot().Enabled(StartButton()));
    EXPECT_EQ(OutputText(), "");
    CTelnetDlg* pConsole = ConsoleObject();
    ASSERT_NE(pConsole, nullptr);
    EXPECT_EQ(pConsole->m_pCurrent.load(), nullptr);
    for (const CSocketComm& socket : pConsole->m_sockets)
        EXPECT_FALSE(socket.IsOpen());

    EXPECT_TRUE(CloseConsole());
    EXPECT_TRUE(Robot().Enabled(app.Item(ID_TELNET)));
}

TEST_F(ConsoleWindow, ResizingKeepsTheFieldsThirtyPixelsNarrower)
{
    ASSERT_NE(OpenConsole("Telnet Server"), nullptr);
    const RECT input = Robot().Rect(Input());
    const RECT output = Robot().Rect(Output());
    // Template 137 in "System" 10-point units: x and y times 2.
    EXPECT_EQ(output.right - output.left, 189 * 2) << "the first WM_SIZE lays out nothing";

    // Both fields keep their left and top edges, and their width becomes the client width less 30:
    // 600 − 30 = 570; the output's height becomes 700 − 110 = 590, while the input's height is
    // unchanged.
    Robot().ResizeClient(Console(), 600, 700);
    const RECT input2 = Robot().Rect(Input());
    const RECT output2 = Robot().Rect(Output());
    EXPECT_EQ(input2.left, input.left);
    EXPECT_EQ(input2.top, input.top);
    EXPECT_EQ(input2.right - input2.left, 570);
    EXPECT_EQ(input2.bottom - input2.top, input.bottom - input.top);
    EXPECT_EQ(output2.left, output.left);
    EXPECT_EQ(output2.top, output.top);
    EXPECT_EQ(output2.right - output2.left, 570);
    EXPECT_EQ(output2.bottom - output2.top, 590);
}

} // namespace
} // namespace telnettest
