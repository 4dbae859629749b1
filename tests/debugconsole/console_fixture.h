// The whole program on the headless view with COM1 on a pseudo-terminal, and the debug console opened
// from the main dialog.
#pragma once

#include "afx.h"
#include "app/varneldlg.h"
#include "debugconsole/debugdialog.h"
#include "res/resource.h"
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/pty.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <termios.h>

namespace debugtest {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::DeviceFolder::Link("com1", pty.SlavePath());
        ASSERT_NE(app.Start(), nullptr);
    }

    platform::robot::Robot& Robot() { return app.robot; }

    // Opens the link at 9600 baud, as the Connect button does.
    void Connect()
    {
        Robot().Click(app.Item(ID_CONNECT));
        ASSERT_TRUE(Robot().Enabled(app.Item(ID_DISCONNECT))) << "the link did not open";
    }
    void Disconnect() { Robot().Click(app.Item(ID_DISCONNECT)); }

    // The main dialog's Debug command, whether or not its button is enabled yet.
    void DebugCommand()
    {
        HWND main = app.Main(), button = app.Item(ID_DEBUG);
        Robot().OnUi([&] {
            ::SendMessage(main, WM_COMMAND, MAKEWPARAM(ID_DEBUG, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        });
    }
    HWND OpenConsole()
    {
        DebugCommand();
        m_console = Robot().WaitWindow("DEBUG");
        return m_console;
    }
    HWND Console() const { return m_console; }
    HWND List() { return Robot().Item(m_console, IDC_LIST_LINES); }
    HWND View() { return Robot().Item(m_console, IDC_RICHEDIT_TEXT); }
    HWND CaptureOn() { return Robot().Item(m_console, IDC_BTN_CAPTURE_ON); }
    HWND CaptureOff() { return Robot().Item(m_console, IDC_BTN_CAPTURE_OFF); }

    // The console object behind the main dialog's reference (null when none is open).
    CDebugDlg* ConsoleObject()
    {
        CDebugDlg* p = nullptr;
        HWND main = app.Main();
        Robot().OnUi([&] { p = static_cast<CVarnelDlg*>(CWnd::FromHandlePermanent(main))->m_pDebugDlg; });
        return p;
    }

    // Capture ON with the file dialog answered by `path`.
    void StartCapture(const std::string& path)
    {
        Robot().QueueFileDialogAnswer(path);
        Robot().Click(CaptureOn());
    }

    // The box prints console text; returns once it has written all of it.
    void BoxPrints(const std::string& text)
    {
        support::SimBox box(pty);
        box.StartPrinting(text);
        support::BoxResult result = box.WaitDone(120000);
        ASSERT_TRUE(result.ok) << result.summary;
    }

    bool WaitListCount(int count, int timeoutMs = 10000)
    {
        HWND list = List();
        return Robot().WaitUntil([&] { return ::SendMessage(list, LB_GETCOUNT, 0, 0) == count; }, timeoutMs);
    }
    bool WaitListEndsWith(const std::string& line, int timeoutMs = 10000)
    {
        HWND list = List();
        return Robot().WaitUntil(
            [&] {
                auto n = ::SendMessage(list, LB_GETCOUNT, 0, 0);
                if (n <= 0)
                    return false;
                std::string s(static_cast<std::size_t>(::SendMessage(list, LB_GETTEXTLEN, n - 1, 0)), '\0');
                ::SendMessage(list, LB_GETTEXT, n - 1, reinterpret_cast<LPARAM>(s.data()));
                return s == line;
            },
            timeoutMs);
    }

    // The link's rate as the port has it.
    speed_t PortSpeed()
    {
        termios tio{};
        EXPECT_EQ(tcgetattr(pty.SlaveFd(), &tio), 0);
        return cfgetospeed(&tio);
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    support::PtyPair pty;
    support::AppRun app;

private:
    HWND m_console = nullptr;
};

} // namespace debugtest
