// The program's end with the telnet console open: its sockets and their watchers end with the program, as
// when the console is closed first, whether the main window closes or a signal ends the program.
#include "telnet_fixture.h"

#include "platform/entry/signals.h"

#include <csignal>
#include <unistd.h>

namespace telnettest {
namespace {

struct Ending {
    const char* name;
    bool bServer;
    bool bSignal;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class ProgramEnd : public TelnetTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(ProgramEnd, EndsTheConsolesSocketsAndWatchers)
{
    const Ending& ending = GetParam();
    nettest::TcpListener server;
    nettest::TcpPeer peer;
    std::uint16_t port = 0;
    if (ending.bServer) {
        port = StartServerConsole();
        ASSERT_NE(port, 0);
        const std::string line = ServerLine(port);
        peer = Join(port, line + kEstablished + line);
        ASSERT_FALSE(HasFailure());
    } else {
        ASSERT_TRUE(server.Listen(m_address));
        peer = ConnectClientConsole(server);
        ASSERT_TRUE(peer.IsOpen());
        ASSERT_TRUE(WaitOutputEndsWith("\r\n")) << OutputText();
    }
    // The peer's text waits in the console, held back, when the program ends.
    ASSERT_TRUE(peer.Send("held"));
    CTelnetDlg* pConsole = ConsoleObject();
    ASSERT_NE(pConsole, nullptr);

    {
        CloseOnSignals closeOnSignals(app.UiThread());
        if (ending.bSignal)
            ASSERT_EQ(kill(getpid(), SIGTERM), 0);
        else
            Robot().Close(app.Main());
        ASSERT_TRUE(app.WaitExit(kMustHappenMs));
    }
    EXPECT_EQ(Robot().ExitCode(), 0);

    EXPECT_TRUE(peer.WaitEnd(kMustHappenMs)) << "the peer's connection ended";
    if (ending.bServer) {
        nettest::TcpPeer late;
        EXPECT_FALSE(late.Connect(m_address, port)) << "nobody listens";
    }
    // The user-interface thread has ended: the pool can be read here.
    for (int i = 0; i < TELNET_SOCKETS; i++) {
        EXPECT_FALSE(pConsole->m_sockets[i].IsOpen()) << i;
        EXPECT_FALSE(pConsole->m_sockets[i].IsStarted()) << i << ": its watcher still runs";
    }
}

const Ending kEndings[] = {
    {"ServerWindowClosed", true, false},
    {"ServerSignal", true, true},
    {"ClientWindowClosed", false, false},
    {"ClientSignal", false, true},
};

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEnd, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

} // namespace
} // namespace telnettest
