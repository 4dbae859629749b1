// The program as its entry starts it, in the real window (Qt on its offscreen platform): the command line
// reaches the program whole, options that Qt would take for itself included.
#include "platform/entry/program.h"
#include "afx.h"
#include "res/resource.h"
#include "support/app_fixture.h"
#include "support/temp_folder.h"
#include "support/ui_driver.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ProgramEntry, TheCommandLineIsTheProgramsEvenWhereQtWouldTakeIt)
{
    support::TempCurrentDir dir;
    support::PrivateHome home;
    dir.WriteFile("-reverse", "12345");
    std::string status;
    Qt::LayoutDirection direction = Qt::RightToLeft;
    support::UiDriver driver(GetCurrentThreadId());
    std::thread watcher([&] {
        HWND main = driver.WaitWindow(support::kMainTitle);
        driver.OnUi([&] {
            char text[128] = {};
            ::GetDlgItemText(main, IDC_STATIC_STATUS, text, sizeof text);
            status = text;
            direction = QGuiApplication::layoutDirection();
            ::PostMessage(main, WM_CLOSE, 0, 0);
        });
    });
    char program[] = "varnel";
    char option[] = "-reverse";
    char* argv[] = {program, option, nullptr};
    int code = RunProgram(2, argv);
    watcher.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(status, "-reverse  5 Bytes") << "the file named on the command line is chosen";
    EXPECT_EQ(direction, Qt::LeftToRight) << "Qt took no option from it";
}

} // namespace
