// A client console with the simulated box on its serial link and a plain socket in the server console's
// part: the relay of the box's output, the server's key commands and lines both ways.
#include "telnet_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace telnettest {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes B(std::initializer_list<unsigned char> bytes) { return Bytes(bytes); }

class ClientConsole : public TelnetTest {
protected:
    void SetUp() override
    {
        TelnetTest::SetUp();
        ASSERT_TRUE(server.Listen(m_address));
    }

    std::string Established() { return ClientEstablished(server.Port()); }

    // The box prints console text; returns once it has written all of it.
    void BoxPrints(const std::string& text, int timeoutMs = kMustHappenMs)
    {
        support::SimBox box(pty);
        box.StartPrinting(text);
        ASSERT_TRUE(box.WaitDone(timeoutMs).ok);
    }

    // Presses Start without waiting for its handler, which waits for the connect.
    void PressStartAndWaitForTheConnect()
    {
        ASSERT_TRUE(::PostMessage(Console(), WM_COMMAND, MAKEWPARAM(IDC_BTN_START, BN_CLICKED),
                                  reinterpret_cast<LPARAM>(StartButton())));
        HWND start = StartButton();
        ASSERT_TRUE(Robot().WaitUntil([&] { return !::IsWindowEnabled(start); }, kMustHappenMs));
    }

    nettest::TcpListener server;
};

TEST_F(ClientConsole, RelaysTheBoxToTheServerAndPlaysItsKeyCommands)
{
    Connect();
    nettest::TcpPeer peer = ConnectClientConsole(server);
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(WaitOutput(Established())) << OutputText();
    EXPECT_FALSE(Robot().Enabled(StartButton()));
    EXPECT_TRUE(Robot().Enabled(StopButton()));

    ASSERT_TRUE(peer.Send("VK_F1\r\n"));
    EXPECT_EQ(Hex(pty.ReadExactly(5)), "1B 5B 31 31 7E");

    const std::string console = "boot> ready\r\n";
    BoxPrints(console);
    EXPECT_EQ(Receive(peer, console.size()), console);
    std::string shown = Established() + console;
    EXPECT_TRUE(WaitOutput(shown)) << OutputText();

    ASSERT_TRUE(peer.Send(std::string("Server >> hi\r\n\0", 15)));
    shown += "Server >> hi\r\n";
    EXPECT_TRUE(WaitOutput(shown)) << OutputText();

    SendLine("ls");
    EXPECT_EQ(Receive(peer, 15), std::string("Client >> ls\r\n\0", 15));
    shown += "Client >> ls\r\n";
    EXPECT_EQ(OutputText(), shown);
    EXPECT_TRUE(pty.Read(0, kMustNotHappenMs).empty()) << "a typed line is not played";

    // The box prints a key command: it goes to the server and is played back, not shown.
    BoxPrints("VK_A2\r\n");
    EXPECT_EQ(Receive(peer, 7), "VK_A2\r\n");
    EXPECT_EQ(Hex(pty.ReadExactly(3)), "1B 5B 41");
    EXPECT_EQ(OutputText(), shown);
}

TEST_F(ClientConsole, KeyCommandsFromTheServerBecomeKeySequencesOrBytes)
{
    Connect();
    nettest::TcpPeer peer = ConnectClientConsole(server);
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(WaitOutput(Established())) << OutputText();

    struct Case {
        std::string command;
        Bytes played;
    };
    const Case cases[] = {
        {"VK_F1\r\n", B({0x1B, 0x5B, 0x31, 0x31, 0x7E})},
        {"VK_F5\r\n", B({0x1B, 0x5B, 0x31, 0x35, 0x7E})},
        {"VK_F6\r\n", B({0x1B, 0x5B, 0x31, 0x37, 0x7E})},
        {"VK_F10\r\n", B({0x1B, 0x5B, 0x32, 0x31, 0x7E})},
        {"VK_F11\r\n", B({0x1B, 0x5B, 0x32, 0x33, 0x7E})},
        {"VK_F12\r\n", B({0x1B, 0x5B, 0x32, 0x34, 0x7E})},
        {"VK_F13\r\n", {}},
        {"VK_F0\r\n", {}},
        {"VK_A1\r\n", B({0x1B, 0x5B, 0x44})},
        {"VK_A3\r\n", B({0x1B, 0x5B, 0x43})},
        {"VK_A4\r\n", B({0x1B, 0x5B, 0x42})},
        {"VK_A5\r\n", {}},
        {"VK_N65\r\n", B({0x61})},
        {"VK_N90\r\n", B({0x7A})},
        {"VK_N91\r\n", B({0x5B})},
        {"VK_N300\r\n", B({0x2C})},
        {"VK_N1234\r\n", B({0x7B})},
        {"VK_X1\r\n", {}},
        {"VK_N13\r\nVK_N9\r\n", B({0x0D, 0x09})}, // two commands in one chunk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(peer.Send(c.command));
        // A sentinel after each command shows that everything before it was played.
        ASSERT_TRUE(peer.Send("VK_N49\r\n"));
        Bytes expected = c.played;
        expected.push_back('1');
        EXPECT_EQ(Hex(pty.ReadExactly(expected.size())), Hex(expected));
    }
    EXPECT_TRUE(pty.Read(0, kMustNotHappenMs).empty());
    EXPECT_EQ(OutputText(), Established()) << "key commands are not shown while the link is open";

    // With the link closed they are text.
    Disconnect();
    ASSERT_TRUE(peer.Send("VK_F13\r\n"));
    EXPECT_TRUE(WaitOutput(Established() + "VK_F13\r\n")) << OutputText();
}

TEST_F(ClientConsole, KeysTypedWithRemoteArePlayedHereAndNotSent)
{
    Connect();
    nettest::TcpPeer peer = ConnectClientConsole(server);
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(WaitOutput(Established())) << OutputText();

    // Esc without "remote" does not end the console.
    Robot().Key(Input(), VK_ESCAPE);
    app.Settle();
    EXPECT_TRUE(Robot().Visible(Console()));

    Robot().Click(Item(IDC_CHECK_REMOTE));
    struct Case {
        UINT vk;
        bool shift;
        Bytes played;
    };
    const Case cases[] = {
        {VK_F1, false, B({0x1B, 0x5B, 0x31, 0x31, 0x7E})},
        {VK_F10, false, B({0x1B, 0x5B, 0x32, 0x31, 0x7E})}, // a system key
        {VK_LEFT, false, B({0x1B, 0x5B, 0x44})},
        {VK_DOWN, false, B({0x1B, 0x5B, 0x42})},
        {'A', false, B({0x61})},
        {'A', true, B({0x10, 0x61})}, // Shift itself plays 0x10
        {'7', false, B({0x37})},
        {VK_RETURN, false, B({0x0D})},
        {VK_TAB, false, B({0x09})},
        {VK_BACK, false, B({0x08})},
        {VK_ESCAPE, false, B({0x1B})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        Robot().Key(Input(), c.vk, c.shift);
        EXPECT_EQ(Hex(pty.ReadExactly(c.played.size())), Hex(c.played));
    }
    EXPECT_EQ(Robot().Focus(), Input()) << "Tab does not move the focus";
    EXPECT_TRUE(Robot().Visible(Console()));

    // Ctrl combinations are swallowed; Ctrl+Space empties the output.
    Robot().Key(Input(), 'C', false, true);
    EXPECT_TRUE(pty.Read(0, kMustNotHappenMs).empty());
    EXPECT_EQ(OutputText(), Established());
    Robot().Key(Input(), VK_SPACE, false, true);
    EXPECT_EQ(OutputText(), "");
    EXPECT_TRUE(pty.Read(0, kMustNotHappenMs).empty());
    EXPECT_TRUE(Quiet(peer)) << "no key command goes to the server";
}

TEST_F(ClientConsole, FailedAndLostConnections)
{
    OpenClientConsole(nettest::FreeTcpPort(m_address));
    Robot().Click(StartButton());
    EXPECT_EQ(OutputText(), "Not Connected Server.");
    EXPECT_TRUE(Robot().Enabled(StartButton()));
    EXPECT_FALSE(Robot().Enabled(StopButton()));

    // A blank host field reads 0.0.0.0, which names no server, though one listens on this machine.
    Robot().Type(Item(IDC_EDIT_PORT), std::to_string(server.Port()));
    HWND ip = Item(IDC_IPADDRESS_SERVER);
    Robot().OnUi([&] { ::SendMessage(ip, IPM_CLEARADDRESS, 0, 0); });
    ASSERT_EQ(Robot().Text(ip), "0.0.0.0");
    Robot().Click(StartButton());
    EXPECT_EQ(OutputText(), "Not Connected Server.");
    EXPECT_TRUE(Robot().Enabled(StartButton()));
    EXPECT_FALSE(server.Accept(kMustNotHappenMs).IsOpen());

    Robot().SetIpAddress(ip, m_address);
    Robot().Click(StartButton());
    nettest::TcpPeer peer = server.Accept(kMustHappenMs);
    ASSERT_TRUE(peer.IsOpen());
    EXPECT_EQ(OutputText(), Established());

    peer.Close();
    EXPECT_TRUE(WaitOutput(Established() + kAbandoned)) << OutputText();
    EXPECT_TRUE(Robot().Enabled(StopButton()));
    EXPECT_FALSE(Robot().Enabled(StartButton()));

    Robot().Click(StopButton());
    EXPECT_EQ(OutputText(), "");
    Robot().Click(StartButton());
    nettest::TcpPeer again = server.Accept(kMustHappenMs);
    EXPECT_TRUE(again.IsOpen());
    EXPECT_EQ(OutputText(), Established());
}

// A server that takes nothing: the relay drops what it cannot send, typed lines wait a moment at most,
// and serial reception goes on at full speed.
TEST_F(ClientConsole, StalledServerNeverHoldsSerialReceptionOrTheWindow)
{
    Connect();
    nettest::TcpPeer peer = ConnectClientConsole(server);
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(WaitOutput(Established())) << OutputText();
    // Small socket buffers, so that the stall comes long before the megabyte ends.
    ShrinkSendBuffer(0);

    std::string text;
    while (text.size() < (1u << 20))
        text += "line " + std::to_string(text.size()) + " of the box's console output\r\n";
    {
        support::SimBox box(pty);
        box.StartPrinting(text);
        long slowest = 0;
        for (int i = 0; box.Stage() != support::BoxStage::Done; i++)
            slowest = std::max(slowest, TimedSendLine("typed " + std::to_string(i)));
        EXPECT_TRUE(box.WaitDone(60000).ok);
        EXPECT_LT(slowest, kAtOnceMs) << "the window waited on the server";
    }
    // Every chunk is shown, with the typed lines between them.
    auto withoutTyped = [](const std::string& text) {
        std::string kept;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find("Client >> typed ", from)) != std::string::npos;) {
            kept.append(text, from, at - from);
            std::size_t end = text.find("\r\n", at);
            from = end == std::string::npos ? text.size() : end + 2;
        }
        kept.append(text, from);
        return kept;
    };
    const std::string expected = Established() + text;
    // The text is read through the window and compared here: the user-interface thread stays free for the
    // appends, which give up when it does not answer in time.
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((shown = withoutTyped(WindowTextOf(Output()))).size() < expected.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(shown == expected) << "shown " << shown.size() << " of " << expected.size() << " bytes";

    // The server then reads what it was given: less than all, typed lines whole, and the relay goes on.
    std::string got = ReceiveUntilQuiet(peer);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), text.size());
    for (std::size_t at = got.find("Client >> "); at != std::string::npos; at = got.find("Client >> ", at + 1)) {
        std::size_t end = got.find(std::string("\r\n\0", 3), at);
        ASSERT_NE(end, std::string::npos) << "a typed line was cut";
        EXPECT_EQ(got.compare(at + 10, 6, "typed "), 0) << got.substr(at, 40);
    }
    const std::string after = "after the stall\r\n";
    BoxPrints(after);
    EXPECT_EQ(Receive(peer, after.size()), after);
}

// The server resets the connection while the box prints: the console reports it, reception goes on
// whole, and STOP and Start connect again.
TEST_F(ClientConsole, AServerThatResetsMidStreamEndsOnlyTheConnection)
{
    Connect();
    nettest::TcpPeer peer = ConnectClientConsole(server);
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(WaitOutput(Established())) << OutputText();
    std::string text;
    while (text.size() < (512u << 10))
        text += "line " + std::to_string(text.size()) + " of the box's console output\r\n";
    support::SimBox box(pty);
    box.StartPrinting(text);
    char buffer[4096];
    ASSERT_GT(peer.Receive(buffer, sizeof buffer, kMustHappenMs), 0);
    peer.Reset();
    EXPECT_TRUE(box.WaitDone(60000).ok);
    std::string shown;
    ASSERT_TRUE(Robot().WaitUntil(
        [&] {
            shown = WindowTextOf(Output());
            return shown.find(kAbandoned) != std::string::npos &&
                   shown.size() >= Established().size() + text.size() + 23;
        },
        kMustHappenMs))
        << shown.size();
    const std::size_t at = shown.find(kAbandoned);
    shown.erase(at, 23);
    EXPECT_TRUE(shown == Established() + text) << "every chunk is shown";

    Robot().Click(StopButton());
    Robot().Click(StartButton());
    nettest::TcpPeer again = server.Accept(kMustHappenMs);
    ASSERT_TRUE(again.IsOpen());
    BoxPrints("after\r\n");
    EXPECT_EQ(Receive(again, 7), "after\r\n");
}

// Key commands cut anywhere between two reads are played whole, once each; the text line before them is
// shown; a thousand sent at once are a thousand keys.
TEST_F(ClientConsole, KeyCommandsCutAtAReadBoundaryAreKept)
{
    Connect();
    nettest::TcpPeer peer = ConnectClientConsole(server);
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(WaitOutput(Established())) << OutputText();

    const std::string message = std::string("Server >> hi\r\n\0", 15) + "VK_N49\r\nVK_F1\r\n";
    const Bytes played = B({0x31, 0x1B, 0x5B, 0x31, 0x31, 0x7E});
    std::string shown = Established();
    for (std::size_t cut = 1; cut < message.size(); cut++) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(peer.Send(message.substr(0, cut)));
        // Time for the console to read the first part on its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(peer.Send(message.substr(cut)));
        EXPECT_EQ(Hex(pty.ReadExactly(played.size())), Hex(played));
        shown += "Server >> hi\r\n";
        EXPECT_TRUE(WaitOutput(shown)) << OutputText();
    }

    std::string many;
    Bytes keys;
    for (int i = 0; i < 1000; i++) {
        many += "VK_F1\r\n";
        keys.insert(keys.end(), played.begin() + 1, played.end());
    }
    ASSERT_TRUE(peer.Send(many));
    EXPECT_TRUE(pty.ReadExactly(keys.size(), kMustHappenMs) == keys);
    EXPECT_TRUE(pty.Read(0, kMustNotHappenMs).empty());
    EXPECT_EQ(OutputText(), shown);
}

// A stray "VK_" that the next bytes do not continue is a key command of its own (it plays nothing and shows
// nothing); the line that follows, soon or after a pause, is shown as it came.
TEST_F(ClientConsole, AStrayKeyCommandPrefixDoesNotSwallowTheNextLine)
{
    Connect();
    nettest::TcpPeer peer = ConnectClientConsole(server);
    ASSERT_TRUE(peer.IsOpen());
    std::string shown = Established();
    ASSERT_TRUE(WaitOutput(shown)) << OutputText();
    for (int pauseMs : {30, 300}) {
        SCOPED_TRACE(pauseMs);
        ASSERT_TRUE(peer.Send("VK_"));
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        ASSERT_TRUE(peer.Send(std::string("Server >> hello\r\n\0", 18)));
        shown += "Server >> hello\r\n";
        EXPECT_TRUE(WaitOutput(shown)) << OutputText();
    }
    // A key command cut after its prefix is still one.
    ASSERT_TRUE(peer.Send("VK_"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(peer.Send("N49\r\n"));
    EXPECT_EQ(Hex(pty.ReadExactly(1)), "31");
    EXPECT_TRUE(pty.Read(0, kMustNotHappenMs).empty()) << "nothing else is played";
    EXPECT_EQ(OutputText(), shown);
}

// A connect that the server does not answer (its backlog is full) freezes nothing: the window answers
// throughout, Start stays off, every line that the box prints meanwhile is shown, and STOP, closing the
// console or the connect's limit ends it.
TEST_F(ClientConsole, AConnectThatWaitsFreezesNothingAndLosesNothing)
{
    Connect();
    nettest::TcpListener full;
    std::vector<nettest::TcpPeer> fillers;
    ASSERT_TRUE(full.ListenFull(m_address, fillers));
    std::string text;
    for (int i = 0; text.size() < (200u << 10); i++)
        text += "box line " + std::to_string(i) + " while the console connects\r\n";

    enum class End { Stop, Close, Limit };
    for (End end : {End::Stop, End::Close, End::Limit}) {
        SCOPED_TRACE(static_cast<int>(end));
        OpenClientConsole(full.Port());
        support::WindowProbe probe(Console());
        const auto begun = std::chrono::steady_clock::now();
        PressStartAndWaitForTheConnect();
        BoxPrints(text, 60000);
        EXPECT_TRUE(WaitOutput(text, 60000)) << OutputText().size() << " of " << text.size() << " bytes shown";
        EXPECT_FALSE(Robot().Enabled(StartButton()));
        EXPECT_TRUE(Robot().Enabled(StopButton()));
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20)) << "the test is too slow";

        const auto ending = Clock::now();
        if (end == End::Stop) {
            Robot().Click(StopButton());
            app.Settle();
            EXPECT_LT(MsSince(ending), kAtOnceMs);
            EXPECT_EQ(OutputText(), "");
            EXPECT_TRUE(Robot().Enabled(StartButton()));
            EXPECT_FALSE(Robot().Enabled(StopButton()));
        } else if (end == End::Close) {
            EXPECT_TRUE(CloseConsole());
            EXPECT_LT(MsSince(ending), kAtOnceMs);
            EXPECT_TRUE(Robot().Enabled(app.Item(ID_TELNET)));
        } else {
            EXPECT_TRUE(WaitOutput("Not Connected Server.", 30000)) << OutputText().size();
            const auto waited = std::chrono::steady_clock::now() - begun;
            EXPECT_GT(waited, std::chrono::seconds(20));
            EXPECT_LT(waited, std::chrono::seconds(26));
            EXPECT_TRUE(Robot().Enabled(StartButton()));
            EXPECT_FALSE(Robot().Enabled(StopButton()));
        }
        EXPECT_TRUE(AnsweredThroughout(probe)) << "the window stopped answering";
        if (end != End::Close) {
            // The console connects as usual afterwards.
            Robot().Type(Item(IDC_EDIT_PORT), std::to_string(server.Port()));
            Robot().Click(StartButton());
            nettest::TcpPeer peer = server.Accept(kMustHappenMs);
            EXPECT_TRUE(peer.IsOpen());
            EXPECT_EQ(OutputText(), Established());
            EXPECT_TRUE(CloseConsole());
        }
    }
}

// The main window closes while the console's connect waits: the program ends at once.
TEST_F(ClientConsole, TheProgramEndsAtOnceWhileAConnectWaits)
{
    nettest::TcpListener full;
    std::vector<nettest::TcpPeer> fillers;
    ASSERT_TRUE(full.ListenFull(m_address, fillers));
    OpenClientConsole(full.Port());
    PressStartAndWaitForTheConnect();
    const auto start = Clock::now();
    Robot().Close(app.Main());
    EXPECT_TRUE(app.WaitExit(kMustHappenMs));
    EXPECT_LT(MsSince(start), kAtOnceMs);
}

} // namespace
} // namespace telnettest
