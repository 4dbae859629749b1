// How many console lines per second the debug console absorbs (line list, text view and capture file),
// against the 200 or so lines per second of a box printing at 115200 baud.
//   capture:    the box's output floods the pty as fast as the program takes it, Capture ON, the program in
//               a process of its own (capture_headless.h); tio and picocom log the same flood in turn with
//               it, round by round (capture_flood.h). Its targets are ratios to tio's run of the same round:
//               a rate >= 5 x tio's and CPU seconds per megabyte <= 0.2 x tio's; and its peak memory as
//               before the console was made fast. Measured on machines of the developers' kind: rate 18-26 x
//               tio's and CPU 0.08-0.09 x tio's when quiet, 10-12 x and 0.07 x with every core taken by
//               other work.
//   end_to_end: the simulated box prints unpaced on the pty; the program's reception task cuts the lines.
//   console:    a thread plays the reception task's side (fill the line, send WM_SERIAL_LINE, wait) for a
//               million lines, with the resident memory taken after warm-up and at the end.
#include "capture_flood.h"
#include "capture_headless.h"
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
// The capture's targets (see the top), against tio's run of the same round.
constexpr double kRateVsTio = 5.0;
constexpr double kCpuVsTio = 0.2;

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

// The flood, logged by the two terminals and captured by the headless program, in turn.
bool CaptureCase(const std::string& folder)
{
    const int lines = capture::FloodLines();
    std::vector<capture::Summary> s =
        capture::MeasureInTurn({capture::Tio(folder, lines), capture::Picocom(folder, lines), capture::Headless(lines)});
    const capture::Summary& tio = s[0];
    const capture::Summary& headless = s[2];
    capture::Relative vsTio = capture::Compare("headless", headless, "tio", tio);
    char what[256];
    std::snprintf(what, sizeof what,
                  "exact, rate>=%.0fx tio's, cpu_s_per_mb<=%.1fx tio's, peak_rss_mib<=%.1f (+5%%)", kRateVsTio,
                  kCpuVsTio, capture::kPeakRssHeadlessMiB);
    return capture::Verdict("headless", what,
                            headless.exact && vsTio.rate >= kRateVsTio && vsTio.cpuPerMb <= kCpuVsTio &&
                                capture::PeakRssWithin(headless, capture::kPeakRssHeadlessMiB));
}

} // namespace

int main(int argc, char** argv)
{
    capture::FloodMain(argc, argv);
    capture::HeadlessCaptureMain(argc, argv);
    ConnectedProgram program;
    if (!program.app.Main())
        return 1;
    auto& robot = program.app.robot;
    HWND console = OpenDebugConsole(program.app);
    if (!console)
        return 1;
    HWND list = robot.Item(console, IDC_LIST_LINES);
    bool captureOk = CaptureCase(program.app.dir.Path());
    robot.QueueFileDialogAnswer(program.app.dir.Path() + "/bench.cap");
    robot.Click(robot.Item(console, IDC_BTN_CAPTURE_ON));

    // End to end, through the pty and the reception task.
    bool endToEnd = false;
    std::string text;
    for (int i = 0; i < kEndToEndLines; ++i)
        text += ConsoleLine(i);
    {
        support::SimBox box(program.pty);
        auto start = Clock::now();
        box.StartPrinting(text);
        std::string last = ConsoleLine(kEndToEndLines - 1);
        if (!LastLineIs(robot, list, last.substr(0, last.size() - 2), 300000)) {
            std::fprintf(stderr, "the lines did not all arrive\n");
            return 1;
        }
        endToEnd = Report("debug-console end_to_end", kEndToEndLines, Seconds(start));
    }
    robot.Click(program.app.Item(ID_DISCONNECT));

    // The console alone, fed as the reception task feeds it.
    CDebugDlg* pDlg = nullptr;
    robot.OnUi([&] { pDlg = static_cast<CVarnelDlg*>(CWnd::FromHandlePermanent(program.app.Main()))->m_pDebugDlg; });
    auto start = Clock::now();
    long warmKiB = FeedConsoleLines(pDlg, console, kConsoleLines, kWarmUpLines);
    double seconds = Seconds(start);
    bool absorbed = Report("debug-console console", kConsoleLines, seconds,
                          " rss_growth_kib=" + std::to_string(ResidentKiB() - warmKiB));
    return captureOk && endToEnd && absorbed ? 0 : 1;
}
