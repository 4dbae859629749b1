// How fast a server console shows what ten peers send while the box prints, and whether each line comes
// out whole. Ten peers stream NUL-ended text lines at once into a telnet console in server mode; the
// simulated box prints console lines on the serial link meanwhile (shown in the same output).
//   ratio: bytes shown per second (peers and box) against the 11520 of a 115200-baud line (target: at least 20);
//   mixed: lines in the output, the peers' and the box's, that are not shown whole (target: 0).
#include "telnet_bench.h"

#include "afx.h"
#include "app/varneldlg.h"
#include "res/resource.h"
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/pty.h"
#include "telnet/telnetcontrol.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPeers = 10;
// Less than the output keeps whole (2 MiB), so that every line is looked at.
constexpr int kLinesPerPeer = 600;
constexpr std::size_t kBoxBytes = 384u << 10;

// A peer's line without its line end and NUL: 220 bytes.
std::string PeerLine(int peer, int line)
{
    char head[32];
    std::snprintf(head, sizeof head, "Client >> p%02d l%05d ", peer, line);
    return head + std::string(199, static_cast<char>('a' + peer));
}

// Lines in the text, the peers' and the box's, that are not whole: a line's head anywhere but at a line
// start, or a line that begins like one and is not the line its head names.
std::size_t MixedLines(const std::string& text)
{
    std::size_t mixed = 0;
    auto atLineStart = [&](std::size_t at) { return at < 2 || text.compare(at - 2, 2, "\r\n") == 0; };
    for (std::size_t at = text.find("Client >> p"); at != std::string::npos; at = text.find("Client >> p", at + 1)) {
        int peer = 0, line = 0;
        if (!atLineStart(at) || std::sscanf(text.c_str() + at, "Client >> p%2d l%5d ", &peer, &line) != 2 ||
            text.compare(at, 222, PeerLine(peer, line) + "\r\n") != 0)
            mixed++;
    }
    for (std::size_t at = text.find("console line "); at != std::string::npos; at = text.find("console line ", at + 1)) {
        int line = 0;
        if (!atLineStart(at) || std::sscanf(text.c_str() + at, "console line %8d", &line) != 1 ||
            text.compare(at, 57, bench::ConsoleLine(line)) != 0)
            mixed++;
    }
    return mixed;
}

} // namespace

int main()
{
    bench::ConnectedProgram program;
    if (!program.app.Main())
        return 1;
    auto& robot = program.app.robot;
    const bench::ServerConsole server = bench::StartTelnetServer(program.app);
    std::vector<nettest::TcpPeer> peers(kPeers);
    if (!server.window || !bench::JoinPeers(program.app, server, peers.data(), peers.size()))
        return 1;

    std::vector<std::string> streams(kPeers);
    std::size_t total = 0;
    for (int p = 0; p < kPeers; p++) {
        for (int i = 0; i < kLinesPerPeer; i++)
            streams[p] += PeerLine(p, i) + std::string("\r\n\0", 3);
        total += streams[p].size() - kLinesPerPeer;
    }
    const std::string box = bench::ConsoleLines(kBoxBytes);
    total += box.size();
    const std::size_t header = static_cast<std::size_t>(::GetWindowTextLength(server.output));

    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (int p = 0; p < kPeers; p++)
        senders.emplace_back([&, p] {
            while (!go)
                std::this_thread::yield();
            peers[p].Send(streams[p]);
        });
    support::SimBox simBox(program.pty);
    const auto start = bench::Clock::now();
    go = true;
    simBox.StartPrinting(box);
    for (auto& sender : senders)
        sender.join();
    simBox.WaitDone(600000);
    while (static_cast<std::size_t>(::GetWindowTextLength(server.output)) < header + total &&
           bench::Seconds(start) < 600)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double seconds = bench::Seconds(start);
    const std::string shown = support::WindowText(server.output);
    if (shown.size() < header + total) {
        std::fprintf(stderr, "not everything was shown\n");
        return 1;
    }
    const double ratio = total / seconds / bench::kLineBytesPerSecond;
    const std::size_t mixed = MixedLines(shown);
    const bool bMet = ratio >= bench::kTargetRatio && mixed == 0;
    std::printf("telnet_server_many_peers ratio=%.1f mixed=%zu target: ratio>=20 mixed=0 %s\n", ratio, mixed,
                bMet ? "ok" : "MISSED");
    std::fflush(stdout);
    robot.Click(robot.Item(server.window, IDC_BTN_STOP));
    return bMet ? 0 : 1;
}
