// The whole program on the headless view with COM1 on a pseudo-terminal, the telnet console opened from
// the main dialog, and plain TCP peers on this machine's own address, pinned to loopback.
#pragma once

#include "afx.h"
#include "app/varneldlg.h"
#include "net/peer.h"
#include "platform/testing.h"
#include "res/resource.h"
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/elapsed.h"
#include "support/pty.h"
#include "support/window_probe.h"
#include "telnet/telnetcontrol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace telnettest {

// Time limits: long for what must happen, short for what must not have happened.
constexpr int kMustHappenMs = 10000;
constexpr int kMustNotHappenMs = 300;
// What must happen at once (a window's answer, STOP, the program's end): far above what it needs, so that
// a loaded machine or a sanitizer passes; bench/ holds the tight figures.
constexpr int kAtOnceMs = 2000;

// How much slower the sanitizers make threads, their starts and their messages: bounds on how fast
// something happens are this many times longer under them.
#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 3;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

// What a server console shows when a peer connects, and when one leaves.
inline const std::string kEstablished = "Connection Established\r\n";
inline const std::string kAbandoned = "Connection Abandonned\r\n";

using support::Clock;
using support::MsSince;

inline std::string Hex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        if (!s.empty())
            s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The window answered throughout what the probe watched: no answer took 2 s, far above what the console
// needs (bench/telnetwindow.cpp holds the tight figure), so that a loaded machine or a sanitizer passes;
// a window that waits on something (a connect, a peer) goes well past it.
inline ::testing::AssertionResult AnsweredThroughout(support::WindowProbe& probe)
{
    const support::ProbeFigures figures = probe.Finish();
    if (figures.longestMs < kAtOnceMs)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "of " << figures.answers << " answers, the longest took "
                                         << figures.longestMs << " ms";
}

class TelnetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::testing::PinLocalHostAddresses({m_address});
        support::DeviceFolder::Link("com1", pty.SlavePath());
        ASSERT_NE(app.Start(), nullptr);
    }

    platform::robot::Robot& Robot() { return app.robot; }

    // The telnet mode of the main menu.
    void ChooseMode(bool bServer)
    {
        Robot().Menu(app.Main(), bServer ? ID_SERVER_MODE : ID_CLIENT_MODE);
        app.Settle();
    }
    // Opens the link at 9600 baud, as the Connect button does; ReadTask then hands every chunk on.
    void Connect()
    {
        Robot().Click(app.Item(ID_CONNECT));
        ASSERT_TRUE(Robot().Enabled(app.Item(ID_DISCONNECT))) << "the link did not open";
    }
    void Disconnect() { Robot().Click(app.Item(ID_DISCONNECT)); }

    // The main dialog's Telnet command, whether or not its button is enabled yet.
    void TelnetCommand()
    {
        HWND main = app.Main(), button = app.Item(ID_TELNET);
        Robot().OnUi([&] {
            ::SendMessage(main, WM_COMMAND, MAKEWPARAM(ID_TELNET, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        });
    }
    HWND OpenConsole(const std::string& caption)
    {
        TelnetCommand();
        m_console = Robot().WaitWindow(caption);
        return m_console;
    }
    HWND Console() const { return m_console; }
    // Closes the console as its close box does, and waits until it has closed (its window hidden).
    bool CloseConsole()
    {
        HWND console = m_console;
        Robot().Close(console);
        return Robot().WaitUntil([&] { return !::IsWindowVisible(console); }, kMustHappenMs);
    }
    HWND Item(int id) { return Robot().Item(m_console, id); }
    HWND StartButton() { return Item(IDC_BTN_START); }
    HWND StopButton() { return Item(IDC_BTN_STOP); }
    HWND Output() { return Item(IDC_EDIT_OUTPUT); }
    HWND Input() { return Item(IDC_EDIT_INPUT); }

    // The console object behind the main dialog's reference (null when none is open).
    CTelnetDlg* ConsoleObject()
    {
        CTelnetDlg* p = nullptr;
        HWND main = app.Main();
        Robot().OnUi([&] { p = static_cast<CVarnelDlg*>(CWnd::FromHandlePermanent(main))->m_pTelnetDlg; });
        return p;
    }

    std::string OutputText() { return Robot().Text(Output()); }
    bool WaitOutput(const std::string& text, int timeoutMs = kMustHappenMs)
    {
        HWND output = Output();
        return Robot().WaitUntil([&] { return WindowTextOf(output) == text; }, timeoutMs);
    }
    bool WaitOutputEndsWith(const std::string& tail, int timeoutMs = kMustHappenMs)
    {
        HWND output = Output();
        return Robot().WaitUntil(
            [&] {
                std::string s = WindowTextOf(output);
                return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
            },
            timeoutMs);
    }

    // Types a line into the input field and presses Enter there.
    void SendLine(const std::string& text)
    {
        Robot().Type(Input(), text);
        Robot().Key(Input(), VK_RETURN);
    }
    // The same, giving how long Enter took to be handled, in milliseconds.
    long TimedSendLine(const std::string& text)
    {
        Robot().Type(Input(), text);
        const auto start = Clock::now();
        Robot().Key(Input(), VK_RETURN);
        return MsSince(start);
    }
    // Shrinks the send buffer of a pool socket, so that a peer that reads nothing stalls it soon.
    void ShrinkSendBuffer(int index)
    {
        CTelnetDlg* pConsole = ConsoleObject();
        ASSERT_NE(pConsole, nullptr);
        int nBytes = 4096;
        ASSERT_EQ(setsockopt(pConsole->m_sockets[index].GetSocket(), SOL_SOCKET, SO_SNDBUF,
                             reinterpret_cast<const char*>(&nBytes), sizeof nBytes),
                  0);
    }
    // What the peer sends until it has been quiet for a short while.
    static std::string ReceiveUntilQuiet(nettest::TcpPeer& peer)
    {
        std::string got;
        char buf[65536];
        for (long n; (n = peer.Receive(buf, sizeof buf, kMustNotHappenMs)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        return got;
    }

    // A server console listening on a port that was free a moment ago; the port.
    std::uint16_t StartServerConsole()
    {
        ChooseMode(true);
        if (!OpenConsole("Telnet Server"))
            return 0;
        std::uint16_t port = nettest::FreeTcpPort(m_address);
        Robot().Type(Item(IDC_EDIT_PORT), std::to_string(port));
        Robot().Click(StartButton());
        return port;
    }
    // The line that a server console shows for each listening socket.
    std::string ServerLine(std::uint16_t port)
    {
        char szHost[257] = {0};
        CSocketComm::GetLocalHostName(szHost, 256);
        return std::string("Server: ") + szHost + ", @Address: " + nettest::DottedText(m_address) +
               " is running on port " + std::to_string(port) + "\r\n";
    }
    // The line that a client console shows once connected to the server on `port`.
    std::string ClientEstablished(std::uint16_t port)
    {
        return "Connection established with server: " + nettest::DottedText(m_address) + " on port " +
               std::to_string(port) + "\r\n";
    }
    // Connects a peer to a server console and waits until the console shows `expected`.
    nettest::TcpPeer Join(std::uint16_t port, const std::string& expected)
    {
        nettest::TcpPeer peer;
        EXPECT_TRUE(peer.Connect(m_address, port));
        EXPECT_TRUE(WaitOutput(expected)) << OutputText();
        return peer;
    }

    // A client console with its server address and port set, not yet started.
    void OpenClientConsole(std::uint16_t port)
    {
        ChooseMode(false);
        ASSERT_NE(OpenConsole("Telnet Client"), nullptr);
        Robot().SetIpAddress(Item(IDC_IPADDRESS_SERVER), m_address);
        Robot().Type(Item(IDC_EDIT_PORT), std::to_string(port));
    }
    // A client console connected to `server`, which plays the server console's part; the server's end.
    nettest::TcpPeer ConnectClientConsole(nettest::TcpListener& server)
    {
        OpenClientConsole(server.Port());
        Robot().Click(StartButton());
        return server.Accept(kMustHappenMs);
    }

    // Exactly `size` bytes from a peer, as text; shorter when they do not come.
    static std::string Receive(nettest::TcpPeer& peer, std::size_t size)
    {
        std::string s(size, '\0');
        long got = 0;
        while (static_cast<std::size_t>(got) < size) {
            long n = peer.Receive(s.data() + got, size - static_cast<std::size_t>(got), kMustHappenMs);
            if (n <= 0)
                break;
            got += n;
        }
        s.resize(static_cast<std::size_t>(got));
        return s;
    }
    // True when nothing comes from the peer for a short while.
    static bool Quiet(nettest::TcpPeer& peer)
    {
        char c;
        return peer.Receive(&c, 1, kMustNotHappenMs) < 0;
    }
    // True when the peer's stream has ended (the console closed its end).
    static bool Ended(nettest::TcpPeer& peer)
    {
        char buf[256];
        for (;;) {
            long n = peer.Receive(buf, sizeof buf, kMustHappenMs);
            if (n <= 0)
                return n == 0;
        }
    }

    support::PtyPair pty;
    support::AppRun app;
    // This machine's own address, pinned to loopback.
    const std::uint32_t m_address = nettest::kLocalAddress;

    // A window's text, read on the thread that calls it (for conditions run on the user-interface thread).
    static std::string WindowTextOf(HWND h) { return support::WindowText(h); }

private:
    HWND m_console = nullptr;
};

} // namespace telnettest
