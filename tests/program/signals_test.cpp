// The program's end on a signal with a box or file dialog of the real window open (Qt on its offscreen
// platform): each ends as cancelled and the program exits with status 0.
#include "platform/entry/program.h"
#include "afx.h"
#include "res/resource.h"
#include "support/app_fixture.h"
#include "support/program_run.h"
#include "support/pty.h"
#include "support/temp_folder.h"
#include "support/ui_driver.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The visible top-level widget of a type; on the user-interface thread.
template <typename T>
T* Shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

void Command(HWND window, int id)
{
    ::PostMessage(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

TEST(EndOnSignalInTheWindow, AnOpenFileDialogEndsAsCancelled)
{
    // The main dialog's Load dialog, and the debug console's Capture dialog.
    struct Case {
        const char* dialog;
        int sig;
        bool capture;
    };
    // One home for the whole run: Qt keeps the file dialog's history where it first found the home.
    support::PrivateHome home;
    for (const Case& c : {Case{"Load", SIGTERM, false}, Case{"Capture", SIGHUP, true}}) {
        SCOPED_TRACE(c.dialog);
        support::TempCurrentDir dir;
        support::PtyPair pty;
        support::DeviceFolder::Link("com1", pty.SlavePath());
        support::UiDriver driver(GetCurrentThreadId());
        std::atomic<bool> ended{false};
        bool dialogShown = false;
        std::chrono::steady_clock::time_point signalled;
        std::thread person([&] {
            HWND main = driver.WaitWindow(support::kMainTitle);
            HWND owner = main;
            if (c.capture) {
                driver.OnUi([&] { Command(main, ID_CONNECT); });
                driver.WaitUntil([&] { return IsWindowEnabled(GetDlgItem(main, ID_DISCONNECT)) != FALSE; }, 20000);
                driver.OnUi([&] { Command(main, ID_DEBUG); });
                owner = driver.WaitWindow("DEBUG");
            }
            driver.OnUi([&] { Command(owner, c.capture ? IDC_BTN_CAPTURE_ON : ID_LOAD); });
            dialogShown = driver.WaitUntil([] { return Shown<QFileDialog>() != nullptr; }, 20000);
            signalled = std::chrono::steady_clock::now();
            kill(getpid(), c.sig);
            // A dialog that stays holds the program: a person cancels it, so that the test ends.
            auto until = signalled + std::chrono::seconds(10);
            while (!ended && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            while (!ended) {
                driver.OnUi([] {
                    if (auto* d = Shown<QFileDialog>())
                        d->reject();
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        char program[] = "varnel";
        char* argv[] = {program, nullptr};
        int code = RunProgram(1, argv);
        auto end = std::chrono::steady_clock::now();
        ended = true;
        person.join();
        EXPECT_TRUE(dialogShown);
        EXPECT_EQ(code, 0);
        EXPECT_LT(end - signalled, std::chrono::seconds(10)) << "the dialog held the program until it was answered";
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/lines.cap"));
    }
}

TEST(EndOnSignalInTheWindow, TheBoxOfAConnectAtStartEndsAndTheProgramExits)
{
    // "varnel.cfg" names a port that cannot open: its "COM OPEN ERROR" box shows before the main window's
    // own loop runs.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        support::TempCurrentDir dir;
        support::DeviceFolder::Link("com3", dir.Path() + "/no-such-device");
        dir.WriteFile("varnel.cfg", "COM3\r\n4\r\nKEEP\r\nDOWNLOAD\r\n\r\n\r\n0\r\n0\r\n\r\n\r\n\r\n");
        support::ProgramRun program(dir.Path(), support::ProgramStart{"", {}});
        // The failed open's line on standard error comes just before the box.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (program.StderrText().find("cannot open COM3") == std::string::npos && program.Running() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(program.StderrText().find("cannot open COM3"), std::string::npos) << program.StderrText();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(program.Running()) << "the box did not hold the program";
        program.Signal(sig);
        support::ProcessEnd end = program.Wait(20000);
        EXPECT_TRUE(end.ended) << "killed: the box held the program";
        EXPECT_EQ(end.status, 0) << end.stderrText;
    }
}

} // namespace
