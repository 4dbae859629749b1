// What peers send to a server console is shown in whole lines: peers that send at once, plain lines
// without NUL, text that waits for its rest, and text that a leaving peer leaves behind.
#include "telnet_fixture.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <thread>

namespace telnettest {
namespace {

class ServerText : public TelnetTest {
protected:
    // A server console with `count` peers connected; the output then.
    std::string StartWithPeers(std::vector<nettest::TcpPeer>& peers, std::size_t count)
    {
        const std::uint16_t port = StartServerConsole();
        EXPECT_NE(port, 0);
        const std::string line = ServerLine(port);
        std::string expected = line;
        EXPECT_TRUE(WaitOutput(expected)) << OutputText();
        peers.resize(count);
        for (std::size_t i = 0; i < count; i++) {
            // The tenth peer fills the pool: nobody listens after it.
            expected += kEstablished + (i + 1 < TELNET_SOCKETS ? line : "");
            peers[i] = Join(port, expected);
        }
        return expected;
    }
};

// Every peer sends its lines at the same moment; each line shown must be the next line of one peer.
TEST_F(ServerText, LinesFromPeersSendingAtOnceAreShownWhole)
{
    const struct {
        const char* what;
        std::size_t peers;
        int lines;
        std::function<std::string(std::size_t, int)> line; // without its line end and NUL
        std::string end;
    } cases[] = {
        {"ten peers, NUL-ended lines of 222 bytes", 10, 300,
         [](std::size_t peer, int i) {
             char head[32];
             std::snprintf(head, sizeof head, "Client >> p%02zu l%04d ", peer, i);
             return head + std::string(200, static_cast<char>('a' + peer));
         },
         std::string("\r\n\0", 3)},
        {"two peers, key commands", 2, 2000,
         [](std::size_t peer, int) { return std::string(peer == 0 ? "VK_F1" : "VK_N65"); }, "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<nettest::TcpPeer> peers;
        const std::string header = StartWithPeers(peers, c.peers);
        std::vector<std::deque<std::string>> pending(c.peers);
        std::vector<std::string> streams(c.peers);
        std::size_t total = header.size();
        for (std::size_t p = 0; p < c.peers; p++) {
            for (int i = 0; i < c.lines; i++) {
                pending[p].push_back(c.line(p, i));
                streams[p] += c.line(p, i) + c.end;
                total += c.line(p, i).size() + 2;
            }
        }
        std::atomic<bool> go{false};
        std::vector<std::thread> senders;
        for (std::size_t p = 0; p < c.peers; p++)
            senders.emplace_back([&, p] {
                while (!go)
                    std::this_thread::yield();
                EXPECT_TRUE(peers[p].Send(streams[p]));
            });
        go = true;
        for (auto& sender : senders)
            sender.join();
        HWND output = Output();
        ASSERT_TRUE(Robot().WaitUntil([&] { return static_cast<std::size_t>(::GetWindowTextLength(output)) >= total; },
                                      60000));
        const std::string shown = OutputText();
        ASSERT_EQ(shown.compare(0, header.size(), header), 0);
        std::size_t mixed = 0, at = header.size();
        while (at < shown.size()) {
            std::size_t end = shown.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << shown.substr(at, 80);
            const std::string line = shown.substr(at, end - at);
            bool bWhole = false;
            for (auto& lines : pending) {
                if (!lines.empty() && lines.front() == line) {
                    lines.pop_front();
                    bWhole = true;
                    break;
                }
            }
            if (!bWhole && mixed++ < 3)
                ADD_FAILURE() << "not a whole line: " << line.substr(0, 100) << " size " << line.size()
                              << " context: " << shown.substr(at > 300 ? at - 300 : 0, 600);
            at = end + 2;
        }
        EXPECT_EQ(mixed, 0u);
        EXPECT_TRUE(CloseConsole());
    }
}

// A peer that types plain lines (a terminal's telnet or nc: line ends, no NUL) is shown line by line at
// once; a line without its end waits for it a moment (held_text_test.cpp tells how long); what a leaving
// peer leaves is shown before it is said to have left.
TEST_F(ServerText, PlainLinesShowAtOnceAndUnfinishedTextWaitsABit)
{
    std::vector<nettest::TcpPeer> peers;
    std::string shown = StartWithPeers(peers, 1);
    nettest::TcpPeer& peer = peers[0];

    ASSERT_TRUE(peer.Send("ls\r\nwho"));
    auto start = Clock::now();
    shown += "ls\r\n";
    EXPECT_TRUE(WaitOutput(shown)) << OutputText();
    shown += "who";
    EXPECT_TRUE(WaitOutput(shown)) << OutputText();
    EXPECT_GE(MsSince(start), 150) << "the unfinished line waits for its rest a moment";

    // The rest of it, then a line in three pieces that come quickly: shown once, whole.
    ASSERT_TRUE(peer.Send("ami\r\n"));
    shown += "ami\r\n";
    EXPECT_TRUE(WaitOutput(shown)) << OutputText();
    for (const char* piece : {"cat /proc/", "cpuinfo", "\r\n"}) {
        ASSERT_TRUE(peer.Send(piece));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    shown += "cat /proc/cpuinfo\r\n";
    EXPECT_TRUE(WaitOutput(shown)) << OutputText();

    // Text without an end that is longer than a line on the wire: shown at the limit, then the rest.
    const std::string longText(5000, 'y');
    ASSERT_TRUE(peer.Send(longText));
    shown += longText;
    EXPECT_TRUE(WaitOutput(shown)) << OutputText().size();

    ASSERT_TRUE(peer.Send("bye"));
    peer.Close();
    shown += "bye" + kAbandoned;
    EXPECT_TRUE(WaitOutput(shown)) << OutputText().size() << " bytes, not " << shown.size();
}

} // namespace
} // namespace telnettest
