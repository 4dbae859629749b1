// What the console holds back of a source's text, the box's or a peer's: it shows within a moment whatever
// follows, a line that the box redraws shows redraw by redraw, and nothing held is lost when its source
// ends.
#include "engine/datakinds.h"
#include "telnet_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace telnettest {
namespace {

// Held text shows within this long after its first byte was sent: far above the 300 ms that the console
// needs (bench/telnetheld.cpp holds that figure), so that a loaded machine or a sanitizer passes, and
// below the time the streams below take without a line end.
constexpr long kHeldShowsMs = 2000;

// A stream without a line end for a while: its pieces, the pause after each, its end, and what the
// output then shows of it.
struct Stream {
    const char* what;
    std::vector<std::string> pieces;
    int gapMs;
    std::string end;
    std::string shown;
};

// A progress line that the box redraws: each redraw stands on a line of its own, every byte kept.
Stream Redrawn()
{
    Stream s{"a line redrawn with CR every 80 ms", {}, 80, "done\r\n", ""};
    for (int i = 0; i < 40; i++) {
        char piece[16];
        std::snprintf(piece, sizeof piece, "Erasing %02d%%\r", i);
        s.pieces.push_back(piece);
        s.shown += piece + std::string("\n");
    }
    s.shown += s.end;
    return s;
}

// A line that grows a dot at a time and never pauses.
Stream Dots()
{
    Stream s{"a line that grows a dot every 40 ms", std::vector<std::string>(80, "."), 40, " ok\r\n", ""};
    s.shown = std::string(80, '.') + s.end;
    return s;
}

class HeldText : public TelnetTest {
protected:
    // A server console with the link open and one peer connected; the output then.
    std::string StartWithPeer(nettest::TcpPeer& peer)
    {
        Connect();
        const std::uint16_t port = StartServerConsole();
        EXPECT_NE(port, 0);
        const std::string shown = ServerLine(port) + kEstablished + ServerLine(port);
        peer = Join(port, shown);
        return shown;
    }
    // An image that the old loader takes as "Program Only", chosen.
    void ChooseImage()
    {
        const support::Bytes image = support::RandomBytes(20000, 7);
        const std::string path = app.dir.WriteFile("image.bin", std::string(image.begin(), image.end()));
        Robot().OnUi([&] { std::strcpy(static_cast<CVarnelDlg*>(AfxGetMainWnd())->m_szFilePath, path.c_str()); });
    }
    // Opens the link for a "Program Only" transfer in the direction.
    void ConnectFor(int direction)
    {
        Robot().Select(app.Item(IDC_COMBO_KIND), KIND_PROGRAM_ONLY);
        Robot().Select(app.Item(IDC_COMBO_DIRECTION), direction);
        Connect();
    }
    // Sends bytes from the peer, or from the box.
    void SendFrom(bool bFromPeer, nettest::TcpPeer& peer, const std::string& bytes)
    {
        if (bFromPeer)
            EXPECT_TRUE(peer.Send(bytes));
        else
            pty.Write(bytes);
    }
};

// Each stream, from the box and from a peer: its first piece shows while the stream goes on, and in the
// end every byte shows in order.
TEST_F(HeldText, HeldTextShowsWithinAMomentWhateverFollows)
{
    nettest::TcpPeer peer;
    std::string shown = StartWithPeer(peer);
    for (bool bFromPeer : {false, true}) {
        for (const Stream& stream : {Redrawn(), Dots()}) {
            SCOPED_TRACE(std::string(stream.what) + (bFromPeer ? ", from a peer" : ", from the box"));
            std::atomic<bool> bStreamDone{false};
            const Clock::time_point start = Clock::now();
            std::thread sender([&] {
                for (const std::string& piece : stream.pieces) {
                    SendFrom(bFromPeer, peer, piece);
                    std::this_thread::sleep_for(std::chrono::milliseconds(stream.gapMs));
                }
                bStreamDone = true;
            });
            HWND output = Output();
            const std::size_t before = shown.size();
            const bool bShown = Robot().WaitUntil(
                [&] { return static_cast<std::size_t>(::GetWindowTextLength(output)) > before; }, kMustHappenMs);
            const long shownAfterMs = MsSince(start);
            const bool bWhileStreaming = !bStreamDone;
            sender.join();
            EXPECT_TRUE(bShown);
            EXPECT_LT(shownAfterMs, kHeldShowsMs) << "the first piece waited";
            EXPECT_TRUE(bWhileStreaming) << "shown only once the stream stopped";

            SendFrom(bFromPeer, peer, stream.end);
            shown += stream.shown;
            EXPECT_TRUE(WaitOutput(shown)) << OutputText().substr(before);
        }
    }
}

// A line that completes soon after its first byte shows whole, from the box and from a peer: its start
// waits for its rest (key commands cut in two: client_test.cpp).
TEST_F(HeldText, ALineThatCompletesSoonShowsWhole)
{
    nettest::TcpPeer peer;
    std::string shown = StartWithPeer(peer);
    for (bool bFromPeer : {false, true}) {
        SCOPED_TRACE(bFromPeer ? "from a peer" : "from the box");
        const Clock::time_point start = Clock::now();
        SendFrom(bFromPeer, peer, "log");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const std::string early = OutputText();
        // Unless the machine held this thread up for most of the time the start may wait.
        if (MsSince(start) < 150) {
            EXPECT_EQ(early, shown) << "the line's start waits for its rest";
        }
        SendFrom(bFromPeer, peer, "in: ok\r\n");
        shown += "login: ok\r\n";
        EXPECT_TRUE(WaitOutput(shown)) << OutputText();
    }
}

// The box's text held when an old loader's blocks begin shows within a moment, while the write task reads
// that box's answers to the blocks (here it never answers the first).
TEST_F(HeldText, BoxTextShowsWhileAnOldLoadersBlocksGoOut)
{
    ChooseImage();
    ConnectFor(DIRECTION_DOWNLOAD);
    ASSERT_NE(OpenConsole("Telnet Server"), nullptr);
    support::BoxConfig config;
    config.loader = support::BoxLoader::Old;
    config.console = "boot> ";
    config.silentAt = support::BoxPoint{support::BoxPart::Sum, 0};
    support::SimBox box(pty, config);
    const Clock::time_point start = Clock::now();
    box.Start();
    HWND output = Output();
    const bool bShown = Robot().WaitUntil(
        [&] { return WindowTextOf(output).find("boot> ") != std::string::npos; }, kMustHappenMs);
    const long shownAfterMs = MsSince(start);
    EXPECT_TRUE(bShown);
    EXPECT_LT(shownAfterMs, kHeldShowsMs) << "held until the download ended";
    // The blocks had begun: the box has the request and the first block, and waits.
    EXPECT_GE(box.Received().size(), 11u + 2051u);
    EXPECT_TRUE(Robot().Enabled(app.Item(ID_DISCONNECT)));
    Disconnect();
    box.Stop();
}

// A message box of the reception holds its passes up: what it held of the box's text shows before the box.
// Here an old loader refuses a download with 240 bytes of text and no line end.
TEST_F(HeldText, BoxTextShowsBeforeTheReceptionsMessage)
{
    ChooseImage();
    ConnectFor(DIRECTION_DOWNLOAD);
    ASSERT_NE(OpenConsole("Telnet Server"), nullptr);
    pty.Write("\r\n");
    ASSERT_TRUE(WaitOutput("\r\n"));
    const std::string hello = "\x03\x04\x20";
    pty.Write(hello);
    ASSERT_FALSE(pty.Read(1, kMustHappenMs).empty()); // the request has begun
    const std::string refusal = "e" + std::string(239, 'z');
    pty.Write(refusal);
    auto box = Robot().WaitMessageBox(kMustHappenMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, "Version mismatch \n" + std::string(239, 'z'));
    EXPECT_EQ(OutputText(), "\r\n" + hello + refusal);
    Robot().AnswerMessageBox(IDOK);
}

// The box's text held when the line ends shows at once: as the reception ends after Disconnect (no pass
// comes after it to show the text later), and before the box that says the line was lost.
enum class LineEnd { Disconnect, Lost };

const char* LineEndName(LineEnd end) { return end == LineEnd::Disconnect ? "Disconnect" : "LostLine"; }

void PrintTo(LineEnd end, std::ostream* os) { *os << LineEndName(end); }

class BoxTextAtTheLinesEnd : public TelnetTest, public ::testing::WithParamInterface<LineEnd> {};

TEST_P(BoxTextAtTheLinesEnd, ShowsAtOnce)
{
    Connect();
    nettest::TcpListener server;
    ASSERT_TRUE(server.Listen(m_address));
    OpenClientConsole(server.Port());
    Robot().Click(StartButton());
    nettest::TcpPeer peer = server.Accept(kMustHappenMs);
    ASSERT_TRUE(peer.IsOpen());
    const std::string shown = ClientEstablished(server.Port());
    ASSERT_TRUE(WaitOutput(shown)) << OutputText();

    // The server has the prompt: the console has read it.
    pty.Write("login: ");
    ASSERT_EQ(Receive(peer, 7), "login: ");
    if (GetParam() == LineEnd::Disconnect) {
        Disconnect();
        EXPECT_TRUE(WaitOutput(shown + "login: ", kAtOnceMs)) << OutputText();
    } else {
        pty.HangUp();
        auto box = Robot().WaitMessageBox(kMustHappenMs);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, "Serial Line Lost");
        EXPECT_EQ(OutputText(), shown + "login: ");
        Robot().AnswerMessageBox(IDOK);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, BoxTextAtTheLinesEnd, ::testing::Values(LineEnd::Disconnect, LineEnd::Lost),
                         [](const ::testing::TestParamInfo<LineEnd>& info) { return LineEndName(info.param); });

// A key command that the server sent without its line end is played at once when STOP or closing ends
// the connection, not dropped.
TEST_F(HeldText, AHeldKeyCommandIsPlayedWhenTheConnectionStops)
{
    Connect();
    nettest::TcpListener server;
    ASSERT_TRUE(server.Listen(m_address));
    for (bool bClose : {false, true}) {
        SCOPED_TRACE(bClose ? "closing" : "STOP");
        nettest::TcpPeer peer = ConnectClientConsole(server);
        ASSERT_TRUE(peer.IsOpen());
        const std::string shown = ClientEstablished(server.Port());
        ASSERT_TRUE(WaitOutput(shown)) << OutputText();
        // One send: once its line shows, the console holds the key command.
        ASSERT_TRUE(peer.Send(std::string("Server >> one key\r\n\0VK_N49", 26)));
        ASSERT_TRUE(WaitOutput(shown + "Server >> one key\r\n")) << OutputText();
        if (bClose)
            EXPECT_TRUE(CloseConsole());
        else
            Robot().Click(StopButton());
        EXPECT_EQ(Hex(pty.Read(1, kAtOnceMs)), "31");
        EXPECT_TRUE(peer.WaitEnd(kMustHappenMs));
        if (!bClose) {
            EXPECT_TRUE(CloseConsole());
        }
    }
}

} // namespace
} // namespace telnettest
