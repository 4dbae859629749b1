// What the telnet console benchmarks share besides the console benchmarks' own: the telnet console opened
// with this machine's own address pinned to loopback, and a server console started with its peers.
#pragma once

#include "console_bench.h"

#include "net/peer.h"
#include "platform/testing.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

// Opens the telnet console of the program that `app` runs, in server or client mode, this machine's own
// address pinned to loopback first so that its traffic stays there; its window, or null (said on standard
// error).
inline HWND OpenTelnetConsole(support::AppRun& app, bool bServer)
{
    platform::testing::PinLocalHostAddresses({nettest::kLocalAddress});
    HWND main = app.Main();
    app.robot.Menu(main, bServer ? ID_SERVER_MODE : ID_CLIENT_MODE);
    app.Settle();
    app.robot.OnUi([&] { ::SendMessage(main, WM_COMMAND, MAKEWPARAM(ID_TELNET, BN_CLICKED), 0); });
    HWND telnet = app.robot.WaitWindow(bServer ? "Telnet Server" : "Telnet Client");
    if (!telnet)
        std::fprintf(stderr, "the telnet console did not open\n");
    return telnet;
}

// A server console: its window, its output, and the port it listens on.
struct ServerConsole {
    HWND window = nullptr;
    HWND output = nullptr;
    std::uint16_t port = 0;
};

// Opens the telnet console in server mode and starts it on a port that was free a moment ago; its window is
// null when it did not open (said on standard error).
inline ServerConsole StartTelnetServer(support::AppRun& app)
{
    ServerConsole console;
    console.window = OpenTelnetConsole(app, true);
    if (!console.window)
        return console;
    auto& robot = app.robot;
    console.output = robot.Item(console.window, IDC_EDIT_OUTPUT);
    console.port = nettest::FreeTcpPort(nettest::kLocalAddress);
    robot.Type(robot.Item(console.window, IDC_EDIT_PORT), std::to_string(console.port));
    robot.Click(robot.Item(console.window, IDC_BTN_START));
    return console;
}

// Connects the peers from `first` on, `count` of them, to the server console one after another, each shown
// connected ("Connection Established") before the next; false when one did not connect (said on standard
// error).
inline bool JoinPeers(support::AppRun& app, const ServerConsole& console, nettest::TcpPeer* first,
                      std::size_t count)
{
    const std::string established = "Connection Established\r\n";
    for (std::size_t p = 0; p < count; p++) {
        if (!first[p].Connect(nettest::kLocalAddress, console.port)) {
            std::fprintf(stderr, "peer %zu did not connect\n", p);
            return false;
        }
        app.robot.WaitUntil([&] {
            const std::string s = support::WindowText(console.output);
            std::size_t n = 0;
            for (std::size_t at = s.find(established); at != std::string::npos; at = s.find(established, at + 1))
                n++;
            return n > p;
        }, 10000);
    }
    return true;
}

} // namespace bench
