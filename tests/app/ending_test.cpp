// The program's end while connected: each way closes the link and ends the program.
#include "app_test.h"
#include "support/pty.h"

#include <gtest/gtest.h>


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

} // namespace
