// The program's end while connected: each way closes the link and ends the program.
#include "app_test.h"
#include "platform/entry/signals.h"
#include "support/boxsim.h"
#include "support/pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>


namespace {

struct Ending {
    const char* name;
    void (*act)(support::AppRun& app);
};

const Ending kEndings[] = {
    {"EnterOnAList", [](support::AppRun& app) { app.robot.Key(app.Item(IDC_COMBO_KIND), VK_RETURN); }},
    {"FileExit", [](support::AppRun& app) { app.robot.Menu(app.Main(), IDOK); }},
    {"Escape", [](support::AppRun& app) { app.robot.Key(app.Item(IDC_COMBO_PORT), VK_ESCAPE); }},
    {"CloseBox", [](support::AppRun& app) { app.robot.Close(app.Main()); }},
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class EndWhileConnected : public ::testing::TestWithParam<Ending> {};

TEST_P(EndWhileConnected, ClosesTheLinkAndEndsTheProgram)
{
    support::PtyPair pty;
    support::DeviceFolder::Link("com1", pty.SlavePath());
    support::AppRun app;
    ASSERT_NE(app.Start(), nullptr);
    app.robot.Click(app.Item(ID_CONNECT));
    ASSERT_FALSE(app.robot.Enabled(app.Item(ID_CONNECT)));

    GetParam().act(app);
    ASSERT_TRUE(app.WaitExit(3000));
    EXPECT_EQ(app.robot.ExitCode(), 0);
    EXPECT_TRUE(PortFree(pty.SlavePath()));
}

INSTANTIATE_TEST_SUITE_P(Ways, EndWhileConnected, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

TEST(EndDuringDownload, TheWindowClosedMidTransferEndsTheProgramAtOnce)
{
    support::PtyPair pty;
    support::DeviceFolder::Link("com1", pty.SlavePath());
    support::AppRun app;
    std::string image = app.dir.WriteFile("image.bin", std::string(300000, '\x5a'));
    ASSERT_NE(app.Start(image), nullptr);
    support::BoxConfig config;
    config.loader = support::BoxLoader::Old;
    config.gapMs = 20; // about 50 blocks a second: the transfer runs for seconds
    support::SimBox box(pty, config);
    box.Start();
    app.robot.Click(app.Item(ID_CONNECT));
    // The worker tasks are driving the dialog's progress bar when the window goes.
    ASSERT_TRUE(app.robot.WaitUntil([&] { return app.robot.Position(app.Item(IDC_PROGRESS)) > 2; }, 10000));

    auto start = std::chrono::steady_clock::now();
    app.robot.Close(app.Main());
    ASSERT_TRUE(app.WaitExit(3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(app.robot.ExitCode(), 0);
    EXPECT_TRUE(PortFree(pty.SlavePath()));
    box.Stop();
}

TEST(EndDuringTaskMessage, ATaskBoxStillOpenIsAnsweredWithItsDefaultAndTheEndIsQuick)
{
    support::PtyPair pty;
    support::DeviceFolder::Link("com1", pty.SlavePath());
    support::AppRun app;
    ASSERT_NE(app.Start(), nullptr);
    support::SimBox box(pty, support::BoxConfig{});
    box.Start();
    app.robot.Click(app.Item(ID_CONNECT)); // a download without a chosen file
    auto shown = app.robot.WaitMessageBox();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, "File Open Error");

    auto start = std::chrono::steady_clock::now();
    app.robot.Close(app.Main());
    ASSERT_TRUE(app.WaitExit(3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(app.robot.ExitCode(), 0);
    EXPECT_TRUE(PortFree(pty.SlavePath()));
    box.Stop();
}

TEST(EndOnSignal, ASignalClosesTheProgramAsItsWindowsCloseBoxDoes)
{
    // Whatever is open above the main window: nothing, a task's message box, the About box.
    enum Above { Nothing, TaskBox, About };
    struct Case {
        int sig;
        Above above;
    };
    const Case cases[] = {{SIGTERM, Nothing}, {SIGINT, TaskBox}, {SIGHUP, About}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        support::PtyPair pty;
        support::DeviceFolder::Link("com1", pty.SlavePath());
        support::AppRun app;
        ASSERT_NE(app.Start(), nullptr);
        DWORD uiThread = 0;
        app.robot.OnUi([&] { uiThread = GetCurrentThreadId(); });
        CloseOnSignals closeOnSignals(uiThread);
        support::SimBox box(pty, support::BoxConfig{});
        box.Start();
        app.robot.Click(app.Item(ID_CONNECT));
        if (c.above == TaskBox) {
            auto shown = app.robot.WaitMessageBox(); // a download without a chosen file
            ASSERT_TRUE(shown.has_value());
        }
        if (c.above == About) {
            app.robot.SystemCommand(app.Main(), IDM_ABOUTBOX);
            ASSERT_NE(app.robot.WaitWindow("About Varnel"), nullptr);
        }

        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(getpid(), c.sig), 0);
        ASSERT_TRUE(app.WaitExit(3000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
        EXPECT_EQ(app.robot.ExitCode(), 0);
        EXPECT_TRUE(PortFree(pty.SlavePath()));
        box.Stop();
    }
}

} // namespace
