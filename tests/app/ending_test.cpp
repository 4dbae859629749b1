// The program's end while connected: each way closes the link and ends the program.
#include "app_test.h"
#include "engine/datakinds.h"
#include "platform/entry/signals.h"
#include "support/boxsim.h"
#include "support/pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>


namespace {

// How long the program's end may take: any end, and one that must be quick.
constexpr long kEndMs = 10000;
constexpr long kQuickEndMs = 3000;

// The signal sent to this process, as a terminal or a service manager sends it.
void Raise(int sig) { ASSERT_EQ(kill(getpid(), sig), 0); }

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

    ExpectCleanEnd(app, pty.SlavePath(), [&] { GetParam().act(app); }, kEndMs);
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

    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(app, pty.SlavePath(), [&] { app.robot.Close(app.Main()); }, kQuickEndMs));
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

    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(app, pty.SlavePath(), [&] { app.robot.Close(app.Main()); }, kQuickEndMs));
    box.Stop();
}

TEST(EndOnSignal, ASignalClosesTheProgramAsItsWindowsCloseBoxDoes)
{
    // Whatever is open above the main window: nothing, a task's message box, the About box, the Load file
    // dialog, the debug console's Capture file dialog, the box of a connect made at start from the settings.
    enum Above { Nothing, TaskBox, About, LoadDialog, CaptureDialog, StartBox };
    struct Case {
        int sig;
        Above above;
        const char* name;
    };
    const Case cases[] = {{SIGTERM, Nothing, "nothing"},
                          {SIGINT, TaskBox, "a task's box"},
                          {SIGHUP, About, "the About box"},
                          {SIGTERM, LoadDialog, "the Load dialog"},
                          {SIGINT, CaptureDialog, "the Capture dialog"},
                          {SIGHUP, StartBox, "the box of the connect at start"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + " with " + c.name + " open");
        support::PtyPair pty;
        std::jthread clicking; // joins once the program has gone
        support::AppRun app;
        if (c.above == StartBox) {
            support::DeviceFolder::Link("com1", app.dir.Path() + "/no-such-device");
            app.dir.WriteFile("varnel.cfg", "COM1\r\n4\r\nKEEP\r\nDOWNLOAD\r\n\r\n\r\n0\r\n0\r\n\r\n\r\n\r\n");
            app.Launch();
            auto shown = app.robot.WaitMessageBox();
            ASSERT_TRUE(shown.has_value());
            ASSERT_EQ(shown->text, "COM OPEN ERROR");
        } else {
            support::DeviceFolder::Link("com1", pty.SlavePath());
            ASSERT_NE(app.Start(), nullptr);
        }
        CloseOnSignals closeOnSignals(app.UiThread());
        support::SimBox box(pty, support::BoxConfig{});
        const std::string capture = app.dir.Path() + "/lines.cap";
        // A box on the line calls at once: with no file chosen, the download ends in a task's box.
        if (c.above == Nothing || c.above == TaskBox || c.above == About)
            box.Start();
        if (c.above != StartBox)
            app.robot.Click(app.Item(ID_CONNECT));
        if (c.above == TaskBox) {
            auto shown = app.robot.WaitMessageBox(); // a download without a chosen file
            ASSERT_TRUE(shown.has_value());
        }
        if (c.above == About) {
            app.robot.SystemCommand(app.Main(), IDM_ABOUTBOX);
            ASSERT_NE(app.robot.WaitWindow("About Varnel"), nullptr);
        }
        if (c.above == LoadDialog) {
            clicking = app.ClickInBackground(app.Item(ID_LOAD));
            ASSERT_TRUE(app.robot.WaitFileDialog().has_value());
        }
        if (c.above == CaptureDialog) {
            app.robot.Click(app.Item(ID_DEBUG));
            HWND console = app.robot.WaitWindow("DEBUG");
            ASSERT_NE(console, nullptr);
            clicking = app.ClickInBackground(app.robot.Item(console, IDC_BTN_CAPTURE_ON));
            auto dialog = app.robot.WaitFileDialog();
            ASSERT_TRUE(dialog.has_value());
            ASSERT_EQ(dialog->owner, console);
        }

        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(app, pty.SlavePath(), [&] { Raise(c.sig); }, kEndMs));
        // Each box and dialog was taken down unanswered; a cancelled Capture made no file.
        EXPECT_TRUE(app.robot.View().PendingBoxes().empty());
        EXPECT_TRUE(app.robot.View().PendingFileDialogs().empty());
        EXPECT_FALSE(std::filesystem::exists(capture));
        box.Stop();
    }
}

TEST(EndOnSignal, AnUploadThatBeganUnderTheLoadDialogStopsAndLeavesNoPartialFile)
{
    support::PtyPair pty;
    support::DeviceFolder::Link("com1", pty.SlavePath());
    std::jthread loading; // joins once the program has gone
    support::AppRun app;
    ASSERT_NE(app.Start(), nullptr);
    app.robot.Select(app.Item(IDC_COMBO_KIND), KIND_PROGRAM_ONLY);
    app.robot.Select(app.Item(IDC_COMBO_DIRECTION), DIRECTION_UPLOAD);
    app.robot.Click(app.Item(ID_CONNECT));
    loading = app.ClickInBackground(app.Item(ID_LOAD));
    ASSERT_TRUE(app.robot.WaitFileDialog().has_value());
    support::BoxConfig config;
    config.loader = support::BoxLoader::V3;
    config.flashSize = 200000;
    config.rate = 20000; // ten seconds of blocks
    config.peerTimeoutMs = 1000;
    support::SimBox box(pty, config);
    box.Start();
    auto partialFiles = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(app.dir.Path()))
            count += entry.path().extension() == ".part";
        return count;
    };
    ASSERT_TRUE(app.robot.WaitUntil([&] { return partialFiles() == 1 && box.Sent().size() > 20000; }, 20000))
        << "no upload under way";
    CloseOnSignals closeOnSignals(app.UiThread());

    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(app, pty.SlavePath(), [&] { Raise(SIGTERM); }, kEndMs));
    support::BoxResult result = box.WaitDone(5000);
    EXPECT_FALSE(result.ok) << result.summary;
    EXPECT_LT(box.Sent().size(), 150000u) << "the upload went on";
    EXPECT_EQ(partialFiles(), 0) << "the partial upload file is left behind";
    box.Stop();
}

TEST(EndOnSignal, ARepeatWithinASecondIsTheSameRequestALaterOneEndsAtOnce)
{
    // A program whose close does not come through (no main window here): the terminal's second SIGHUP, or
    // another of the signals, a moment after the first waits for the close, also when it comes after the
    // close while the process ends; one a second later ends it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                CloseOnSignals closeOnSignals(0); // no user-interface thread
                raise(SIGHUP);
                raise(SIGHUP);
                raise(SIGTERM);
            }
            raise(SIGHUP);
            std::fprintf(stderr, "the repeats were one request\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            raise(SIGINT);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "the repeats were one request");
}

} // namespace
