// How many console lines per second the debug console absorbs (line list, text view and capture file),
// against the 200 or so lines per second of a box printing at 115200 baud.
//   capture:    the box's output floods the pty as fast as the program takes it, Capture ON; tio and
//               picocom log the same flood (capture_flood.h), and the program must keep up with tio.
//   end_to_end: the simulated box prints unpaced on the pty; the program's reception task cuts the lines.
//   console:    a thread plays the reception task's side (fill the line, send WM_SERIAL_LINE, wait) for a
//               million lines, with the resident memory taken after warm-up and at the end.
#include "capture_flood.h"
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

// The flood, logged by the two terminals and captured by the program; the program must be at least as
// fast as tio, use no more CPU per megabyte than before its console was made fast, and stay as small.
bool CaptureCase(platform::robot::Robot& robot, HWND console, support::PtyPair& pty, const std::string& folder)
{
    const int lines = capture::FloodLines();
    capture::Terminals terminals = capture::MeasureTerminals(folder, lines);
    const std::string path = folder + "/flood.cap";
    HWND on = robot.Item(console, IDC_BTN_CAPTURE_ON);
    HWND off = robot.Item(console, IDC_BTN_CAPTURE_OFF);
    auto start = [&] {
        robot.QueueFileDialogAnswer(path);
        robot.Click(on);
        bool started = false;
        robot.OnUi([&] { started = !::IsWindowEnabled(on); });
        return started;
    };
    auto stop = [&] { robot.Click(off); };
    capture::Summary program = capture::Measure(
        [&] { return capture::RunProgram(pty.MasterFd(), path, lines, start, stop); }, lines);
    capture::Print("headless", program);
    bool ok = program.exact && program.medianRatio >= terminals.tio.medianRatio;
    std::printf("debug-console-capture headless target: ratio>=tio (%.0f), aim 10x tio (%.0f): %s\n",
                terminals.tio.medianRatio, 10 * terminals.tio.medianRatio, ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return capture::NoWorseThan("headless", program, capture::kBeforeHeadless) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    capture::FloodMain(argc, argv);
    ConnectedProgram program;
    if (!program.app.Main())
        return 1;
    auto& robot = program.app.robot;
    HWND console = OpenDebugConsole(program.app);
    if (!console)
        return 1;
    HWND list = robot.Item(console, IDC_LIST_LINES);
    bool captureOk = CaptureCase(robot, console, program.pty, program.app.dir.Path());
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
