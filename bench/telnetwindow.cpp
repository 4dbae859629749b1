// How the telnet console's window answers while its sockets are busy, and how soon STOP and closing end
// them. A probe asks the console's window for an answer every few milliseconds.
//   connect: a client's connect that the server never answers, while the box prints 200 KiB:
//       late: answers that took over 100 ms (target: at most 1 in 20); stop_ms, close_ms (target: under 300);
//   peers: nine peers stream lines into a server console: stop_ms, close_ms (target: under 300);
//   storm: 500 connections that close at once, then a genuine peer: late (target: at most 1 in 20),
//       served_ms, from the genuine peer's connect to its line shown (target: under 2000).
#include "telnet_bench.h"

#include "support/boxsim.h"
#include "support/window_probe.h"
#include "telnet/telnetcontrol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr long kMaxEndMs = 300;
constexpr long kMaxServedMs = 2000;

bool FewLate(const support::ProbeFigures& f) { return f.late * 20 <= f.answers; }

class Bench {
public:
    explicit Bench(bench::ConnectedProgram& program) : m_app(program.app), m_pty(program.pty) {}

    // A client console whose connect waits; STOP or closing ends it. The time the end took, in ms.
    long ConnectWait(bool bClose, support::ProbeFigures& figures)
    {
        nettest::TcpListener full;
        std::vector<nettest::TcpPeer> fillers;
        if (!full.ListenFull(nettest::kLocalAddress, fillers))
            return -1;
        HWND telnet = bench::OpenTelnetConsole(m_app, false);
        if (!telnet)
            return -1;
        auto& robot = m_app.robot;
        robot.SetIpAddress(robot.Item(telnet, IDC_IPADDRESS_SERVER), nettest::kLocalAddress);
        robot.Type(robot.Item(telnet, IDC_EDIT_PORT), std::to_string(full.Port()));
        support::WindowProbe probe(telnet);
        HWND start = robot.Item(telnet, IDC_BTN_START);
        ::PostMessage(telnet, WM_COMMAND, MAKEWPARAM(IDC_BTN_START, BN_CLICKED), reinterpret_cast<LPARAM>(start));
        robot.WaitUntil([&] { return !::IsWindowEnabled(start); }, 10000);
        std::string text;
        for (int i = 0; text.size() < (200u << 10); i++)
            text += "box line " + std::to_string(i) + " while the console connects\r\n";
        support::SimBox box(m_pty);
        box.StartPrinting(text);
        box.WaitDone(60000);
        HWND output = robot.Item(telnet, IDC_EDIT_OUTPUT);
        robot.WaitUntil([&] { return support::WindowText(output) == text; }, 60000);
        // The window answers while the connect goes on waiting.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long ms = End(telnet, bClose);
        figures = probe.Finish();
        return ms;
    }

    // Nine peers stream lines into a server console; STOP or closing ends them. The time it took, in ms.
    long NinePeers(bool bClose)
    {
        const bench::ServerConsole server = bench::StartTelnetServer(m_app);
        if (!server.window)
            return -1;
        std::array<nettest::TcpPeer, 9> peers;
        for (auto& peer : peers) {
            if (!peer.Connect(nettest::kLocalAddress, server.port))
                return -1;
        }
        nettest::LineStreams streams(peers.data(), peers.size());
        m_app.robot.WaitUntil([&] { return ::GetWindowTextLength(server.output) > 300000; }, 10000);
        const long ms = End(server.window, bClose);
        streams.AwaitEnds(10000);
        return ms;
    }

    // 500 connections that close at once, then a genuine peer: how soon its line shows, in ms.
    long Storm(support::ProbeFigures& figures)
    {
        const bench::ServerConsole server = bench::StartTelnetServer(m_app);
        if (!server.window)
            return -1;
        auto& robot = m_app.robot;
        support::WindowProbe probe(server.window);
        for (int i = 0; i < 500; i++) {
            nettest::TcpPeer dead;
            if (!dead.Connect(nettest::kLocalAddress, server.port))
                return -1;
        }
        const auto start = bench::Clock::now();
        nettest::TcpPeer genuine;
        if (!genuine.Connect(nettest::kLocalAddress, server.port) ||
            !genuine.Send(std::string("Client >> genuine\r\n\0", 20)))
            return -1;
        robot.WaitUntil(
            [&] { return support::WindowText(server.output).find("Client >> genuine\r\n") != std::string::npos; },
            60000);
        const long ms = bench::MsSince(start);
        figures = probe.Finish();
        robot.Close(server.window);
        return ms;
    }

private:
    // STOP, or closing (done once the window hides); how long it took, in ms. The console closes after STOP.
    long End(HWND telnet, bool bClose)
    {
        auto& robot = m_app.robot;
        auto close = [&] {
            robot.Close(telnet);
            robot.WaitUntil([&] { return !::IsWindowVisible(telnet); }, 10000);
        };
        const auto ending = bench::Clock::now();
        if (bClose)
            close();
        else
            robot.Click(robot.Item(telnet, IDC_BTN_STOP));
        const long ms = bench::MsSince(ending);
        if (!bClose)
            close();
        return ms;
    }

    support::AppRun& m_app;
    support::PtyPair& m_pty;
};

} // namespace

int main()
{
    bench::ConnectedProgram program;
    if (!program.app.Main())
        return 1;
    Bench bench(program);
    bool bAllMet = true;

    support::ProbeFigures stopFigures, closeFigures;
    const long connectStopMs = bench.ConnectWait(false, stopFigures);
    const long connectCloseMs = bench.ConnectWait(true, closeFigures);
    const support::ProbeFigures connect{stopFigures.answers + closeFigures.answers,
                                        stopFigures.late + closeFigures.late,
                                        std::max(stopFigures.longestMs, closeFigures.longestMs)};
    bool bMet = connectStopMs >= 0 && connectStopMs < kMaxEndMs && connectCloseMs >= 0 &&
                connectCloseMs < kMaxEndMs && FewLate(connect);
    bAllMet = bAllMet && bMet;
    std::printf("telnet_window_connect late=%ld/%ld longest_ms=%ld stop_ms=%ld close_ms=%ld target: late<=1/20 "
                "stop_ms<300 close_ms<300 %s\n",
                connect.late, connect.answers, connect.longestMs, connectStopMs, connectCloseMs,
                bMet ? "ok" : "MISSED");
    std::fflush(stdout);

    const long peersStopMs = bench.NinePeers(false);
    const long peersCloseMs = bench.NinePeers(true);
    bMet = peersStopMs >= 0 && peersStopMs < kMaxEndMs && peersCloseMs >= 0 && peersCloseMs < kMaxEndMs;
    bAllMet = bAllMet && bMet;
    std::printf("telnet_window_nine_peers stop_ms=%ld close_ms=%ld target: stop_ms<300 close_ms<300 %s\n",
                peersStopMs, peersCloseMs, bMet ? "ok" : "MISSED");
    std::fflush(stdout);

    support::ProbeFigures stormFigures;
    const long servedMs = bench.Storm(stormFigures);
    bMet = servedMs >= 0 && servedMs < kMaxServedMs && FewLate(stormFigures);
    bAllMet = bAllMet && bMet;
    std::printf("telnet_window_storm late=%ld/%ld longest_ms=%ld served_ms=%ld target: late<=1/20 served_ms<2000 "
                "%s\n",
                stormFigures.late, stormFigures.answers, stormFigures.longestMs, servedMs, bMet ? "ok" : "MISSED");
    std::fflush(stdout);
    return bAllMet ? 0 : 1;
}
