// A server console with plain TCP peers: listening after each peer, ten peers at most, STOP and Start,
// text lines and key commands.
#include "telnet_fixture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

namespace telnettest {
namespace {

class ServerConsole : public TelnetTest {
protected:
    // Waits until the last connection has been handled with the pool full: no socket listens.
    void WaitNoListener()
    {
        CTelnetDlg* pConsole = ConsoleObject();
        ASSERT_NE(pConsole, nullptr);
        EXPECT_TRUE(Robot().WaitUntil([&] { return pConsole->m_pCurrent.load() == nullptr; }, kMustHappenMs));
    }
    // Ten peers, each accepted on its own socket; the output then.
    std::string JoinTen(std::uint16_t port, std::array<nettest::TcpPeer, 10>& peers)
    {
        const std::string line = ServerLine(port);
        std::string expected = line;
        for (std::size_t i = 0; i < peers.size(); i++) {
            expected += kEstablished + (i < 9 ? line : "");
            peers[i] = Join(port, expected);
        }
        WaitNoListener();
        return expected;
    }
};

TEST_F(ServerConsole, ListensAgainAfterEachPeerUntilTenAreConnected)
{
    const std::uint16_t port = StartServerConsole();
    ASSERT_NE(port, 0);
    const std::string line = ServerLine(port);
    ASSERT_TRUE(WaitOutput(line)) << OutputText();
    EXPECT_FALSE(Robot().Enabled(StartButton()));
    EXPECT_TRUE(Robot().Enabled(StopButton()));

    std::array<nettest::TcpPeer, 10> peers;
    std::string expected = JoinTen(port, peers);

    nettest::TcpPeer eleventh;
    EXPECT_FALSE(eleventh.Connect(m_address, port)) << "nobody listens while ten peers are connected";

    peers[3].Close();
    expected += kAbandoned + line;
    ASSERT_TRUE(WaitOutput(expected)) << OutputText();
    ASSERT_TRUE(eleventh.Connect(m_address, port)) << "the freed socket listens";
    expected += kEstablished;
    EXPECT_TRUE(WaitOutput(expected)) << OutputText();

    peers[5].Close();
    expected += kAbandoned + line;
    ASSERT_TRUE(WaitOutput(expected)) << OutputText();
    // A peer that leaves while a listening socket exists only frees its socket.
    peers[6].Close();
    expected += kAbandoned;
    EXPECT_TRUE(WaitOutput(expected)) << OutputText();
    app.Settle();
    EXPECT_EQ(OutputText(), expected);
}

TEST_F(ServerConsole, StopEndsEveryPeerEvenWithTenAndStartListensAgain)
{
    const std::uint16_t port = StartServerConsole();
    ASSERT_NE(port, 0);
    std::array<nettest::TcpPeer, 10> peers;
    JoinTen(port, peers);

    Robot().Click(StopButton());
    for (auto& peer : peers)
        EXPECT_TRUE(Ended(peer));
    EXPECT_EQ(OutputText(), "");
    EXPECT_TRUE(Robot().Enabled(StartButton()));
    EXPECT_FALSE(Robot().Enabled(StopButton()));

    // Start reads the port field again.
    const std::uint16_t other = nettest::FreeTcpPort(m_address);
    Robot().Type(Item(IDC_EDIT_PORT), std::to_string(other));
    Robot().Click(StartButton());
    const std::string line = ServerLine(other);
    ASSERT_TRUE(WaitOutput(line)) << OutputText();
    nettest::TcpPeer again = Join(other, line + kEstablished + line);
    EXPECT_TRUE(again.IsOpen());
}

TEST_F(ServerConsole, LinesAndKeyCommandsGoToEveryPeerAndWhatPeersSendIsShown)
{
    Connect();
    const std::uint16_t port = StartServerConsole();
    ASSERT_NE(port, 0);
    const std::string line = ServerLine(port);
    nettest::TcpPeer first = Join(port, line + kEstablished + line);
    std::string shown = line + kEstablished + line + kEstablished + line;
    nettest::TcpPeer second = Join(port, shown);

    // What peers send is shown as text, key commands included, up to a NUL.
    ASSERT_TRUE(first.Send(std::string("Client >> hi\r\n\0", 15)));
    shown += "Client >> hi\r\n";
    ASSERT_TRUE(WaitOutput(shown)) << OutputText();
    ASSERT_TRUE(second.Send("VK_F1\r\n"));
    shown += "VK_F1\r\n";
    ASSERT_TRUE(WaitOutput(shown)) << OutputText();

    SendLine("hello");
    const std::string wire("Server >> hello\r\n\0", 18);
    EXPECT_EQ(Receive(first, wire.size()), wire);
    EXPECT_EQ(Receive(second, wire.size()), wire);
    shown += "Server >> hello\r\n";
    EXPECT_EQ(OutputText(), shown);
    EXPECT_EQ(Robot().Text(Input()), "");

    // A long line is cut after its 2047th byte, without NUL; the output shows it whole.
    const std::string text(3000, 'x');
    SendLine(text);
    const std::string full = "Server >> " + text + "\r\n";
    EXPECT_EQ(Receive(first, 2047), full.substr(0, 2047));
    EXPECT_EQ(Receive(second, 2047), full.substr(0, 2047));
    shown += full;
    EXPECT_EQ(OutputText(), shown);

    // "remote": a key goes to every peer as a key command; nothing to the serial link or the output.
    Robot().Click(Item(IDC_CHECK_REMOTE));
    Robot().Key(Input(), VK_F1);
    EXPECT_EQ(Receive(first, 7), "VK_F1\r\n");
    EXPECT_EQ(Receive(second, 7), "VK_F1\r\n");
    EXPECT_TRUE(pty.Read(0, kMustNotHappenMs).empty());
    EXPECT_EQ(OutputText(), shown);
    EXPECT_TRUE(Quiet(first));
}

// A peer that stops reading: typed lines and key commands skip it after a short wait and go on reaching
// the other peer, every one of them; the window answers at once; once the peer reads again it gets whole
// lines, and the next line reaches it.
TEST_F(ServerConsole, APeerThatStopsReadingFreezesNothing)
{
    Connect();
    const std::uint16_t port = StartServerConsole();
    ASSERT_NE(port, 0);
    const std::string line = ServerLine(port);
    nettest::TcpPeer stalled;
    ASSERT_TRUE(stalled.Connect(m_address, port, 4096));
    ASSERT_TRUE(WaitOutput(line + kEstablished + line)) << OutputText();
    ShrinkSendBuffer(0);
    nettest::TcpPeer reader = Join(port, line + kEstablished + line + kEstablished + line);

    constexpr int kLines = 100;
    auto wire = [](int i) {
        char head[24];
        std::snprintf(head, sizeof head, "line %03d ", i);
        return "Server >> " + std::string(head) + std::string(1000, 'x') + std::string("\r\n\0", 3);
    };
    std::string typed;
    for (int i = 0; i < kLines; i++)
        typed += wire(i);
    std::string readerGot;
    std::thread reading([&] { readerGot = Receive(reader, typed.size()); });
    long slowest = 0;
    for (int i = 0; i < kLines; i++) {
        const std::string text = wire(i).substr(10, wire(i).size() - 13);
        slowest = std::max(slowest, TimedSendLine(text));
    }
    reading.join();
    EXPECT_LT(slowest, kAtOnceMs) << "the window waited on the peer that reads nothing";
    EXPECT_TRUE(readerGot == typed) << "the reading peer missed lines";

    Robot().Click(Item(IDC_CHECK_REMOTE));
    for (int i = 0; i < 5; i++) {
        const auto start = Clock::now();
        Robot().Key(Input(), VK_F1);
        EXPECT_LT(MsSince(start), kAtOnceMs);
        EXPECT_EQ(Receive(reader, 7), "VK_F1\r\n");
    }
    Robot().Click(Item(IDC_CHECK_REMOTE));

    // The stalled peer reads: whole lines in their order, then key commands, fewer than were sent.
    std::string got = ReceiveUntilQuiet(stalled);
    EXPECT_LT(got.size(), typed.size()) << "the peer stalled";
    std::size_t at = 0;
    for (int i = 0; i < kLines && at < got.size(); i++) {
        const std::string w = wire(i);
        if (got.compare(at, w.size(), w) == 0)
            at += w.size();
    }
    while (got.compare(at, 7, "VK_F1\r\n") == 0)
        at += 7;
    EXPECT_EQ(at, got.size()) << "cut or mixed lines: " << got.substr(at, 40);

    SendLine("again");
    EXPECT_EQ(Receive(stalled, 18), std::string("Server >> again\r\n\0", 18)) << "the peer reads again";
    EXPECT_EQ(Receive(reader, 18), std::string("Server >> again\r\n\0", 18));
}

// Eleven peers connect at the same moment: the ten that the pool can take are served, from the listener's
// backlog; only the eleventh is turned away.
TEST_F(ServerConsole, PeersThatConnectTogetherAreServedUpToTen)
{
    const std::uint16_t port = StartServerConsole();
    ASSERT_NE(port, 0);
    const std::string line = ServerLine(port);
    ASSERT_TRUE(WaitOutput(line)) << OutputText();
    std::array<nettest::TcpPeer, 11> peers;
    for (auto& peer : peers)
        ASSERT_TRUE(peer.StartConnect(m_address, port));
    std::string expected = line;
    for (int i = 0; i < 10; i++)
        expected += kEstablished + (i < 9 ? line : "");
    EXPECT_TRUE(WaitOutput(expected)) << OutputText();
    WaitNoListener();

    // With the pool full no line is sent, but key commands go to every peer.
    Robot().Click(Item(IDC_CHECK_REMOTE));
    Robot().Key(Input(), VK_F1);
    const std::string wire = "VK_F1\r\n";
    int served = 0;
    for (auto& peer : peers) {
        if (Receive(peer, wire.size()) == wire)
            served++;
        else
            EXPECT_TRUE(peer.WaitEnd(kMustHappenMs)) << "a peer that is not served is turned away";
    }
    EXPECT_EQ(served, 10);
}

// The port text changed after Start: the listener that follows the next peer takes the new port, and the
// old one goes.
TEST_F(ServerConsole, TheListenerAfterAPeerTakesTheNewPortText)
{
    const std::uint16_t port = StartServerConsole();
    ASSERT_NE(port, 0);
    const std::uint16_t other = nettest::FreeTcpPort(m_address);
    Robot().Type(Item(IDC_EDIT_PORT), std::to_string(other));
    nettest::TcpPeer first = Join(port, ServerLine(port) + kEstablished + ServerLine(other));
    nettest::TcpPeer stale;
    EXPECT_FALSE(stale.Connect(m_address, port));
    nettest::TcpPeer second = Join(other, ServerLine(port) + kEstablished + ServerLine(other) + kEstablished +
                                              ServerLine(other));
    EXPECT_TRUE(second.IsOpen());
}

// A peer that resets its connection in the middle of a stream ends only itself: the other peer gets every
// line, and a later peer is served.
TEST_F(ServerConsole, APeerThatResetsMidStreamEndsOnlyItself)
{
    const std::uint16_t port = StartServerConsole();
    ASSERT_NE(port, 0);
    const std::string line = ServerLine(port);
    nettest::TcpPeer resetting = Join(port, line + kEstablished + line);
    nettest::TcpPeer other = Join(port, line + kEstablished + line + kEstablished + line);
    std::string lines;
    for (int i = 0; i < 100; i++)
        lines += "Client >> streamed " + std::to_string(i) + std::string("\r\n\0", 3);
    ASSERT_TRUE(resetting.Send(lines));
    ASSERT_TRUE(resetting.Send(lines.substr(0, lines.size() / 2 + 7)));
    resetting.Reset();
    EXPECT_TRUE(WaitOutputEndsWith(kAbandoned)) << OutputText().substr(0, 200);

    const std::string wire("Server >> still here\r\n\0", 23);
    SendLine("still here");
    EXPECT_EQ(Receive(other, wire.size()), wire);
    const std::string shown = OutputText();
    nettest::TcpPeer later = Join(port, shown + kEstablished + line);
    EXPECT_TRUE(later.IsOpen());
}

// Nine peers stream NUL-ended lines: STOP, and closing the console, end at once (bench/telnetwindow.cpp
// holds them to 300 ms).
TEST_F(ServerConsole, StopAndClosingEndAtOnceWhileNinePeersStreamLines)
{
    for (bool bClose : {false, true}) {
        SCOPED_TRACE(bClose ? "closing" : "STOP");
        const std::uint16_t port = StartServerConsole();
        ASSERT_NE(port, 0);
        const std::string line = ServerLine(port);
        std::array<nettest::TcpPeer, 9> peers;
        std::string expected = line;
        for (auto& peer : peers) {
            expected += kEstablished + line;
            peer = Join(port, expected);
        }
        nettest::LineStreams streams(peers.data(), peers.size());
        HWND output = Output();
        ASSERT_TRUE(Robot().WaitUntil([&] { return ::GetWindowTextLength(output) > 300000; }, kMustHappenMs));

        const auto start = Clock::now();
        if (bClose)
            EXPECT_TRUE(CloseConsole());
        else
            Robot().Click(StopButton());
        EXPECT_LT(MsSince(start), kAtOnceMs);
        EXPECT_EQ(streams.AwaitEnds(kMustHappenMs), peers.size()) << "every peer's connection ends";
        for (auto& peer : peers)
            peer.Reset();
        if (!bClose) {
            EXPECT_EQ(OutputText(), "");
            EXPECT_TRUE(CloseConsole());
        }
    }
}

// A storm of connections that close at once: each costs the window almost nothing; a genuine peer that
// comes after them is served soon, and the window answers throughout (bench/telnetwindow.cpp holds the
// tight figures).
TEST_F(ServerConsole, AStormOfDeadConnectionsStarvesNoGenuinePeer)
{
    const std::uint16_t port = StartServerConsole();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(WaitOutput(ServerLine(port))) << OutputText();
    support::WindowProbe probe(Console());
    for (int i = 0; i < 500; i++) {
        nettest::TcpPeer dead;
        ASSERT_TRUE(dead.Connect(m_address, port)) << i;
    }
    const auto start = Clock::now();
    nettest::TcpPeer genuine;
    ASSERT_TRUE(genuine.Connect(m_address, port));
    ASSERT_TRUE(genuine.Send(std::string("Client >> genuine\r\n\0", 20)));
    // The dead connections' last events may come after the genuine line. Well under 2 s on a quiet machine
    // (a fixed pause per dead connection took 25 s); the bound leaves room for a loaded one.
    HWND output = Output();
    EXPECT_TRUE(Robot().WaitUntil(
        [&] { return WindowTextOf(output).find("Client >> genuine\r\n") != std::string::npos; },
        5000 * kSanitizerSlowdown))
        << "served after " << MsSince(start) << " ms";
    const std::string wire("Server >> hello\r\n\0", 18);
    SendLine("hello");
    EXPECT_EQ(Receive(genuine, wire.size()), wire);
    EXPECT_TRUE(AnsweredThroughout(probe)) << "the window stopped answering";
}

// The peer's connection event is still queued when STOP is pressed or the console closes: the stopped
// console starts nothing, the port is free, and Start (or a new console) listens on it again.
TEST_F(ServerConsole, AConnectionEventQueuedBehindStopOrClosingStartsNothing)
{
    for (bool bClose : {false, true}) {
        SCOPED_TRACE(bClose ? "closing" : "STOP");
        const std::uint16_t port = StartServerConsole();
        ASSERT_NE(port, 0);
        const std::string line = ServerLine(port);
        ASSERT_TRUE(WaitOutput(line)) << OutputText();
        HWND console = Console();
        HWND output = Output();
        CTelnetDlg* pConsole = ConsoleObject();
        nettest::TcpPeer peer;
        Robot().OnUi([&] {
            // The window is busy while the peer connects: the event waits in its queue.
            EXPECT_TRUE(peer.Connect(m_address, port));
            MSG msg;
            for (int i = 0; i < kMustHappenMs && WindowTextOf(output).find(kEstablished) == std::string::npos; i++) {
                ::PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
                ::Sleep(1);
            }
            if (bClose)
                ::SendMessage(console, WM_CLOSE, 0, 0);
            else
                ::SendMessage(console, WM_COMMAND, MAKEWPARAM(IDC_BTN_STOP, BN_CLICKED), 0);
        });
        app.Settle();
        EXPECT_TRUE(peer.WaitEnd(kMustHappenMs)) << "the stopped console keeps no peer";
        nettest::TcpPeer later;
        EXPECT_FALSE(later.Connect(m_address, port)) << "the stopped console listens no more";
        for (int i = 0; i < TELNET_SOCKETS; i++)
            EXPECT_FALSE(pConsole->m_sockets[i].IsOpen()) << i;
        if (bClose) {
            EXPECT_FALSE(Robot().Visible(console));
            ASSERT_NE(OpenConsole("Telnet Server"), nullptr);
            Robot().Type(Item(IDC_EDIT_PORT), std::to_string(port));
        } else {
            EXPECT_EQ(OutputText(), "");
            EXPECT_TRUE(Robot().Enabled(StartButton()));
            EXPECT_FALSE(Robot().Enabled(StopButton()));
        }
        Robot().Click(StartButton());
        ASSERT_TRUE(WaitOutput(line)) << OutputText();
        nettest::TcpPeer again = Join(port, line + kEstablished + line);
        EXPECT_TRUE(again.IsOpen());
        EXPECT_TRUE(CloseConsole());
        EXPECT_EQ(ConsoleObject(), nullptr);
    }
}

// The output keeps at least the newest mebibyte of what the peers send, cut at a line start.
TEST_F(ServerConsole, OutputKeepsTheNewestTextBounded)
{
    const std::uint16_t port = StartServerConsole();
    ASSERT_NE(port, 0);
    const std::string line = ServerLine(port);
    nettest::TcpPeer peer = Join(port, line + kEstablished + line);
    std::string sent, last;
    for (int i = 0; sent.size() < (3u << 20); i++) {
        char head[32];
        std::snprintf(head, sizeof head, "Client >> %08d ", i);
        last = head + std::string(79, 'x') + "\r\n";
        sent += last + '\0';
    }
    ASSERT_EQ(last.size(), 100u);
    ASSERT_TRUE(peer.Send(sent));
    ASSERT_TRUE(WaitOutputEndsWith(last, 60000));
    const std::string shown = OutputText();
    EXPECT_GE(shown.size(), std::size_t(1) << 20);
    EXPECT_LE(shown.size(), std::size_t(2) << 20);
    EXPECT_EQ(shown.size() % last.size(), 0u) << "the oldest text goes by whole lines";
    EXPECT_EQ(shown.compare(0, 10, "Client >> "), 0);
}

} // namespace
} // namespace telnettest
