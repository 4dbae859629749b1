// What the telnet console benchmarks share besides the console benchmarks' own: the program started with
// its link open, and a server console started on a free port.
#pragma once

#include "console_bench.h"

#include "net/peer.h"
#include "platform/testing.h"

#include <cstdint>
#include <string>

namespace bench {

// Pins this machine's own address to loopback, starts the program with COM1 on the pseudo-terminal and
// opens its link; the main window, or null (said on standard error).
inline HWND StartConnected(support::PtyPair& pty, support::AppRun& app)
{
    platform::testing::PinLocalHostAddresses({nettest::kLocalAddress});
    HWND main = StartOnPty(pty, app);
    if (main)
        app.robot.Click(app.Item(ID_CONNECT));
    return main;
}

// Opens the telnet console in server mode and starts it on a port that was free a moment ago (`port`); its
// window, or null (said on standard error).
inline HWND StartTelnetServer(support::AppRun& app, HWND main, std::uint16_t& port)
{
    HWND telnet = OpenTelnetConsole(app, main, true);
    if (!telnet)
        return nullptr;
    port = nettest::FreeTcpPort(nettest::kLocalAddress);
    app.robot.Type(app.robot.Item(telnet, IDC_EDIT_PORT), std::to_string(port));
    app.robot.Click(app.robot.Item(telnet, IDC_BTN_START));
    return telnet;
}

} // namespace bench
