// How fast serial reception absorbs the box's output with both consoles open: the debug console, and the
// telnet console in client mode relaying every chunk to a server that reads, or to one that has stopped
// reading. The simulated box prints as fast as the pseudo-terminal takes it, as text lines or NUL-dense.
//   ratio:   bytes absorbed per second against the 11520 of a 115200-baud line (target: at least 20);
//   lost:    bytes of the box's output that the server did not get (target for a reading server: 0);
//   stop_ms: how long the telnet console's STOP took while the box printed (target: under 1000).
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

namespace {

constexpr std::size_t kBytes = 3u << 20;
constexpr long kMaxStopMs = 1000;

// Console lines, the last one cut at `size` bytes.
std::string TextLines(std::size_t size)
{
    std::string text = bench::ConsoleLines(size);
    text.resize(size);
    return text;
}

// Every other byte NUL: the most pieces a chunk can hold.
std::string NulDense(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; i += 2)
        text[i] = static_cast<char>('a' + (i / 2) % 26);
    return text;
}

// The server's end: reads everything as it comes, or nothing until told to.
class Server {
public:
    Server(nettest::TcpPeer peer, bool bReading) : m_peer(std::move(peer)), m_reading(bReading)
    {
        m_thread = std::thread([this] {
            char buffer[65536];
            while (!m_stop) {
                if (!m_reading) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                long n = m_peer.Receive(buffer, sizeof buffer, 100);
                if (n == 0)
                    break;
                if (n > 0)
                    m_received += static_cast<std::size_t>(n);
            }
        });
    }
    ~Server()
    {
        m_stop = true;
        m_thread.join();
    }
    // Reads from now on; gives what came once the peer has been quiet for a while.
    std::size_t Drain()
    {
        m_reading = true;
        std::size_t before;
        do {
            before = m_received;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        } while (m_received != before);
        return m_received;
    }

private:
    nettest::TcpPeer m_peer;
    std::atomic<bool> m_reading;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_received{0};
    std::thread m_thread;
};

} // namespace

int main()
{
    bench::ConnectedProgram program;
    if (!program.app.Main() || !bench::OpenDebugConsole(program.app))
        return 1;
    auto& robot = program.app.robot;
    HWND telnet = bench::OpenTelnetConsole(program.app, false);
    if (!telnet)
        return 1;

    const struct {
        const char* pattern;
        std::string bytes;
    } patterns[] = {{"text", TextLines(kBytes)}, {"nul", NulDense(kBytes)}};
    bool bAllMet = true;
    for (const auto& p : patterns) {
        for (bool bReading : {true, false}) {
            nettest::TcpListener listener;
            if (!listener.Listen(nettest::kLocalAddress, bReading ? 0 : 4096)) {
                std::fprintf(stderr, "no listener\n");
                return 1;
            }
            robot.SetIpAddress(robot.Item(telnet, IDC_IPADDRESS_SERVER), nettest::kLocalAddress);
            robot.Type(robot.Item(telnet, IDC_EDIT_PORT), std::to_string(listener.Port()));
            robot.Click(robot.Item(telnet, IDC_BTN_START));
            nettest::TcpPeer peer = listener.Accept(10000);
            if (!peer.IsOpen()) {
                std::fprintf(stderr, "the console did not connect\n");
                return 1;
            }
            Server server(std::move(peer), bReading);
            if (!bReading) {
                // Small buffers on both ends, so that the stall comes at once.
                CTelnetDlg* pConsole = nullptr;
                robot.OnUi([&] {
                    pConsole = static_cast<CVarnelDlg*>(CWnd::FromHandlePermanent(program.app.Main()))->m_pTelnetDlg;
                });
                int nBytes = 4096;
                setsockopt(pConsole->m_sockets[0].GetSocket(), SOL_SOCKET, SO_SNDBUF,
                           reinterpret_cast<const char*>(&nBytes), sizeof nBytes);
            }

            support::SimBox box(program.pty);
            auto start = bench::Clock::now();
            box.StartPrinting(p.bytes);
            if (!box.WaitDone(600000).ok) {
                std::fprintf(stderr, "the box did not finish\n");
                return 1;
            }
            const double ratio = p.bytes.size() / bench::Seconds(start) / bench::kLineBytesPerSecond;
            const std::size_t lost = p.bytes.size() - std::min(p.bytes.size(), server.Drain());

            // STOP while the box prints on.
            box.StartPrinting(p.bytes.substr(0, 256 * 1024));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto stopStart = bench::Clock::now();
            robot.Click(robot.Item(telnet, IDC_BTN_STOP));
            const long stopMs = bench::MsSince(stopStart);
            box.WaitDone(600000);

            const bool bMet = ratio >= bench::kTargetRatio && (!bReading || lost == 0) && stopMs < kMaxStopMs;
            bAllMet = bAllMet && bMet;
            std::printf("telnet_relay_%s_%s ratio=%.1f lost=%zu stop_ms=%ld target: ratio>=20%s stop_ms<1000 %s\n",
                        p.pattern, bReading ? "reading" : "stalled", ratio, lost, stopMs,
                        bReading ? " lost=0" : "", bMet ? "ok" : "MISSED");
            std::fflush(stdout);
        }
    }
    return bAllMet ? 0 : 1;
}
