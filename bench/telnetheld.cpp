// How soon the telnet console shows text that it holds back for its line's end, from the box and from a
// peer of a server console: a prompt that nothing follows, a line that grows a dot every 40 ms, and a
// progress line that the box redraws with CR every 80 ms.
//   shown_ms: the longest time from the text's first byte sent to its first piece shown, over every try
//   (target: under 300).
#include "telnet_bench.h"

#include "telnet/telnetcontrol.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr long kMaxShownMs = 300;
constexpr int kTries = 5;

struct Pattern {
    const char* name;
    std::string piece;
    int pieces;
    int gapMs;
    std::string end;
};

// Sends the pattern with `send` while it waits for the output to grow; the time from the first byte sent to
// that, in ms (-1 when it did not grow).
long TimeToShow(HWND output, const Pattern& p, const std::function<void(const std::string&)>& send)
{
    const std::size_t before = static_cast<std::size_t>(::GetWindowTextLength(output));
    std::atomic<bool> bStop{false};
    const auto start = bench::Clock::now();
    std::thread sender([&] {
        for (int i = 0; i < p.pieces && !bStop; i++) {
            send(p.piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(p.gapMs));
        }
    });
    long ms = -1;
    while (bench::Seconds(start) < 10) {
        if (static_cast<std::size_t>(::GetWindowTextLength(output)) > before) {
            ms = bench::MsSince(start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bStop = true;
    sender.join();
    send(p.end);
    return ms;
}

} // namespace

int main()
{
    bench::ConnectedProgram program;
    if (!program.app.Main())
        return 1;
    const bench::ServerConsole server = bench::StartTelnetServer(program.app);
    nettest::TcpPeer peer;
    if (!server.window || !bench::JoinPeers(program.app, server, &peer, 1))
        return 1;
    // The server's line that follows "Connection Established".
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const Pattern patterns[] = {
        {"prompt", "login: ", 1, 0, "root\r\n"},
        {"dots", ".", 50, 40, " ok\r\n"},
        {"redrawn", "Erasing 42%\r", 20, 80, "done\r\n"},
    };
    bool bAllMet = true;
    for (bool bFromPeer : {false, true}) {
        auto send = [&](const std::string& bytes) {
            if (bFromPeer)
                peer.Send(bytes);
            else
                program.pty.Write(bytes);
        };
        for (const Pattern& p : patterns) {
            long longest = 0;
            for (int i = 0; i < kTries; i++) {
                const long ms = TimeToShow(server.output, p, send);
                longest = ms < 0 ? 10000 : std::max(longest, ms);
                // The end shows before the next try.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            const bool bMet = longest < kMaxShownMs;
            bAllMet = bAllMet && bMet;
            std::printf("telnet_held_%s_%s shown_ms=%ld target: shown_ms<300 %s\n", bFromPeer ? "peer" : "box", p.name,
                        longest, bMet ? "ok" : "MISSED");
            std::fflush(stdout);
        }
    }
    return bAllMet ? 0 : 1;
}
