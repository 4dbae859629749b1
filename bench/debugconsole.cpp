// How many console lines per second the debug console absorbs (line list, text view and capture file),
// against the 200 or so lines per second of a box printing at 115200 baud.
//   end_to_end: the simulated box prints unpaced on the pty; the program's reception task cuts the lines.
//   console:    a thread plays the reception task's side (fill the line, send WM_SERIAL_LINE, wait) for a
//               million lines, with the resident memory taken after warm-up and at the end.
#include "console_bench.h"

#include "afx.h"
#include "app/varneldlg.h"
#include "debugconsole/debugdialog.h"
#include "res/resource.h"
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/pty.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using namespace bench;

constexpr int kEndToEndLines = 10000;
constexpr int kConsoleLines = 1000000;
constexpr int kWarmUpLines = 100000;

bool LastLineIs(platform::robot::Robot& robot, HWND list, const std::string& text, int timeoutMs)
{
    return robot.WaitUntil(
        [&] {
            auto n = ::SendMessage(list, LB_GETCOUNT, 0, 0);
            if (n <= 0)
                return false;
            char buffer[128] = {};
            if (::SendMessage(list, LB_GETTEXTLEN, n - 1, 0) >= static_cast<LRESULT>(sizeof(buffer)))
                return false;
            ::SendMessage(list, LB_GETTEXT, n - 1, reinterpret_cast<LPARAM>(buffer));
            return text == buffer;
        },
        timeoutMs);
}

} // namespace

int main()
{
    support::PtyPair pty;
    support::AppRun app;
    HWND main = StartOnPty(pty, app);
    if (!main)
        return 1;
    auto& robot = app.robot;
    HWND console = ConnectWithDebugConsole(app, main);
    if (!console) {
        std::fprintf(stderr, "the debug console did not open\n");
        return 1;
    }
    HWND list = robot.Item(console, IDC_LIST_LINES);
    robot.QueueFileDialogAnswer(app.dir.Path() + "/bench.cap");
    robot.Click(robot.Item(console, IDC_BTN_CAPTURE_ON));

    // End to end, through the pty and the reception task.
    bool endToEnd = false;
    std::string text;
    for (int i = 0; i < kEndToEndLines; ++i)
        text += ConsoleLine(i);
    {
        support::SimBox box(pty);
        auto start = Clock::now();
        box.StartPrinting(text);
        std::string last = ConsoleLine(kEndToEndLines - 1);
        if (!LastLineIs(robot, list, last.substr(0, last.size() - 2), 300000)) {
            std::fprintf(stderr, "the lines did not all arrive\n");
            return 1;
        }
        endToEnd = Report("debug-console end_to_end", kEndToEndLines, Seconds(start));
    }
    robot.Click(app.Item(ID_DISCONNECT));

    // The console alone, fed as the reception task feeds it.
    CDebugDlg* pDlg = nullptr;
    robot.OnUi([&] { pDlg = static_cast<CVarnelDlg*>(CWnd::FromHandlePermanent(main))->m_pDebugDlg; });
    auto start = Clock::now();
    long warmKiB = FeedConsoleLines(pDlg, console, kConsoleLines, kWarmUpLines);
    double seconds = Seconds(start);
    bool absorbed = Report("debug-console console", kConsoleLines, seconds,
                          " rss_growth_kib=" + std::to_string(ResidentKiB() - warmKiB));
    return endToEnd && absorbed ? 0 : 1;
}
