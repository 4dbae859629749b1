// How many console lines per second the real window absorbs (Qt view on the offscreen platform), against
// the 200 or so lines per second of a box printing at 115200 baud.
//   debug-console-qt end_to_end: the simulated box prints unpaced on the pty into the debug console, which
//                                captures; the widgets must end up showing exactly the layer's lines.
//   debug-console-qt console:    a thread plays the reception task's side for many lines, with the resident
//                                memory taken after warm-up and at the end.
//   telnet-output-qt end_to_end: the same printing into the telnet console's output.
//   debug-console-capture qt:    the box's output floods the pty as fast as the program takes it, Capture
//                                ON (capture_flood.h), in turn with tio and the headless program
//                                (capture_headless.h), round by round. With the argument "capture" only this
//                                case runs (scripts/bench runs it so under Xvfb too). Its targets are ratios to
//                                the other two readers of the same rounds, and a floor:
//                                  rate >= 0.12 x the headless program's and >= 1.5 x tio's;
//                                  CPU seconds per megabyte <= 6 x the headless program's and <= 0.5 x tio's;
//                                  rate >= 20 x the line rate, the other console benchmarks' target;
//                                  peak memory as before the console was made fast (capture_flood.h).
//                                Measured on machines of the developers' kind, quiet: rate 0.20-0.37 x the
//                                headless program's, 3.6-6.5 x tio's, 80-131 x the line rate; CPU 2.4-3.7 x
//                                the headless program's, 0.22-0.29 x tio's. With every core taken by other
//                                work: rate 0.18-0.21 x headless's, 2.1-2.3 x tio's, 23 x the line rate; CPU
//                                4.9-5.4 x headless's, 0.30-0.34 x tio's (the view paints once a frame, so a
//                                slower flood costs it more painting a megabyte).
#include "capture_flood.h"
#include "capture_headless.h"
#include "console_bench.h"

#include "afx.h"
#include "app/varneldlg.h"
#include "debugconsole/debugdialog.h"
#include "platform/view/qt/qt_text.h"
#include "platform/view/qt/qt_view.h"
#include "platform/view/qt/qt_view_factory.h"
#include "res/resource.h"
#include "res/resources.h"
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/pty.h"
#include "support/temp_folder.h"
#include "support/ui_driver.h"
#include "win32/window_internal.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace bench;

constexpr int kEndToEndLines = 20000;
constexpr int kConsoleLines = 200000;
constexpr int kWarmUpLines = 50000;
constexpr int kWaitMs = 300000;

std::string LastListLine(HWND list)
{
    auto n = ::SendMessage(list, LB_GETCOUNT, 0, 0);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(::SendMessage(list, LB_GETTEXTLEN, n - 1, 0)) + 1, '\0');
    ::SendMessage(list, LB_GETTEXT, n - 1, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool TextEndsWith(HWND edit, const std::string& tail)
{
    auto w = platform::FindWindowObject(edit);
    return w && w->text.size() >= tail.size() && w->text.compare(w->text.size() - tail.size(), tail.size(), tail) == 0;
}

// The widgets show the layer's list and text, line for line.
bool ViewMatches(platform::view::qt::QtView& view, HWND list, HWND text)
{
    auto lw = platform::FindWindowObject(list);
    auto tw = platform::FindWindowObject(text);
    auto* listWidget = qobject_cast<QListWidget*>(view.WidgetOf(list));
    auto* textWidget = qobject_cast<QPlainTextEdit*>(view.WidgetOf(text));
    if (!lw || !tw || !listWidget || !textWidget)
        return false;
    if (listWidget->count() != static_cast<int>(lw->list.items.size()))
        return false;
    for (int i = 0; i < listWidget->count(); ++i)
        if (listWidget->item(i)->text().toStdString() != lw->list.items[static_cast<std::size_t>(i)])
            return false;
    return platform::view::qt::ToLayerLines(textWidget->toPlainText()) == tw->text;
}

// Waits until the widgets show what the layer holds (the view may draw a moment behind).
bool WaitViewMatches(support::UiDriver& driver, platform::view::qt::QtView& view, HWND list, HWND text)
{
    return driver.WaitUntil([&] { return ViewMatches(view, list, text); }, 5000);
}

// The capture's targets (see the top): against the headless program's and tio's runs of the same round, and
// a floor.
constexpr double kRateVsHeadless = 0.12;
constexpr double kRateVsTio = 1.5;
constexpr double kCpuVsHeadless = 6.0;
constexpr double kCpuVsTio = 0.5;
constexpr double kFloorRatio = kTargetRatio;

struct Results {
    bool ok = true;
};

// The flood captured by the console `console`, whose capture file dialog answers with `path`, in turn with
// tio and the headless program.
bool CaptureCase(support::UiDriver& driver, HWND console, support::PtyPair& pty, const std::string& path)
{
    const int lines = capture::FloodLines();
    HWND on = ::GetDlgItem(console, IDC_BTN_CAPTURE_ON);
    auto start = [&] {
        driver.OnUi([&] { ::PostMessage(console, WM_COMMAND, MAKEWPARAM(IDC_BTN_CAPTURE_ON, BN_CLICKED), 0); });
        return driver.WaitUntil([&] { return !::IsWindowEnabled(on); }, 20000);
    };
    auto stop = [&] {
        driver.OnUi([&] { ::SendMessage(console, WM_COMMAND, MAKEWPARAM(IDC_BTN_CAPTURE_OFF, BN_CLICKED), 0); });
    };
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    const std::string who = std::string("qt-") + (platformName ? platformName : "?");
    const std::string folder = path.substr(0, path.rfind('/'));
    std::vector<capture::Summary> s = capture::MeasureInTurn(
        {capture::Tio(folder, lines), capture::Headless(lines),
         {who, lines, [&] { return capture::RunProgram(pty.MasterFd(), path, lines, start, stop); }}});
    const capture::Summary& qt = s[2];
    capture::Relative vsHeadless = capture::Compare(who, qt, "headless", s[1]);
    capture::Relative vsTio = capture::Compare(who, qt, "tio", s[0]);
    const bool x11 = platformName && std::strcmp(platformName, "xcb") == 0;
    const double rssLimit = x11 ? capture::kPeakRssQtXcbMiB : capture::kPeakRssQtOffscreenMiB;
    char what[320];
    std::snprintf(what, sizeof what,
                  "exact, rate>=%.2fx headless's, >=%.1fx tio's and >=%.0fx the line rate, cpu_s_per_mb<=%.1fx "
                  "headless's and <=%.1fx tio's, peak_rss_mib<=%.1f (+5%%)",
                  kRateVsHeadless, kRateVsTio, kFloorRatio, kCpuVsHeadless, kCpuVsTio, rssLimit);
    return capture::Verdict(who, what,
                            qt.exact && vsHeadless.rate >= kRateVsHeadless && vsTio.rate >= kRateVsTio &&
                                qt.medianRatio >= kFloorRatio && vsHeadless.cpuPerMb <= kCpuVsHeadless &&
                                vsTio.cpuPerMb <= kCpuVsTio && capture::PeakRssWithin(qt, rssLimit));
}

void Drive(support::UiDriver& driver, platform::view::qt::QtView& view, support::PtyPair& pty, const std::string& dir,
           bool captureOnly, Results& results)
{
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "console_qt: %s\n", why);
        results.ok = false;
    };
    auto command = [&](HWND dialog, int id) {
        driver.OnUi([&] { ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); });
    };
    HWND main = driver.WaitWindow(support::kMainTitle);
    if (!main)
        return fail("the program did not start");
    std::string text;
    for (int i = 0; i < kEndToEndLines; ++i)
        text += ConsoleLine(i);
    std::string last = ConsoleLine(kEndToEndLines - 1);
    last.resize(last.size() - 2);

    command(main, ID_CONNECT);
    command(main, ID_DEBUG);
    HWND console = driver.WaitWindow("DEBUG");
    if (!console)
        return fail("no debug console");
    HWND list = ::GetDlgItem(console, IDC_LIST_LINES);
    HWND rich = ::GetDlgItem(console, IDC_RICHEDIT_TEXT);
    results.ok &= CaptureCase(driver, console, pty, dir + "/bench.cap");
    if (captureOnly)
        return;
    driver.OnUi([&] { ::PostMessage(console, WM_COMMAND, MAKEWPARAM(IDC_BTN_CAPTURE_ON, BN_CLICKED), 0); });
    if (!driver.WaitUntil([&] { return !::IsWindowEnabled(::GetDlgItem(console, IDC_BTN_CAPTURE_ON)); }, 20000))
        return fail("the capture did not start");
    {
        support::SimBox box(pty);
        auto start = Clock::now();
        box.StartPrinting(text);
        if (!driver.WaitUntil([&] { return LastListLine(list) == last; }, kWaitMs))
            return fail("the lines did not all arrive in the debug console");
        double seconds = Seconds(start);
        bool shown = WaitViewMatches(driver, view, list, rich);
        results.ok &= Report("debug-console-qt end_to_end", kEndToEndLines, seconds,
                             std::string(" view_matches=") + (shown ? "yes" : "NO"));
        results.ok &= shown;
    }
    driver.OnUi([&] { ::SendMessage(console, WM_CLOSE, 0, 0); });
    std::ifstream capture(dir + "/bench.cap", std::ios::binary);
    std::string captured((std::istreambuf_iterator<char>(capture)), std::istreambuf_iterator<char>());
    if (captured != text)
        fail("the capture file does not hold the lines");

    // The console alone, fed as the reception task feeds it.
    command(main, ID_DEBUG);
    CDebugDlg* pDlg = nullptr;
    driver.OnUi([&] { pDlg = static_cast<CVarnelDlg*>(CWnd::FromHandlePermanent(main))->m_pDebugDlg; });
    if (!pDlg)
        return fail("no second debug console");
    HWND second = pDlg->m_hWnd;
    list = ::GetDlgItem(second, IDC_LIST_LINES);
    rich = ::GetDlgItem(second, IDC_RICHEDIT_TEXT);
    auto start = Clock::now();
    long warmKiB = FeedConsoleLines(pDlg, second, kConsoleLines, kWarmUpLines);
    double seconds = Seconds(start);
    bool shown = WaitViewMatches(driver, view, list, rich);
    char extra[96];
    std::snprintf(extra, sizeof(extra), " rss_growth_kib=%ld view_matches=%s", ResidentKiB() - warmKiB,
                  shown ? "yes" : "NO");
    results.ok &= Report("debug-console-qt console", kConsoleLines, seconds, extra);
    results.ok &= shown;
    driver.OnUi([&] { ::SendMessage(second, WM_CLOSE, 0, 0); });

    // The telnet console's output.
    command(main, ID_TELNET);
    HWND telnet = driver.WaitWindow("Telnet");
    if (!telnet)
        return fail("no telnet console");
    HWND output = ::GetDlgItem(telnet, IDC_EDIT_OUTPUT);
    {
        support::SimBox box(pty);
        auto begin = Clock::now();
        box.StartPrinting(text);
        if (!driver.WaitUntil([&] { return TextEndsWith(output, last + "\r\n"); }, kWaitMs))
            return fail("the lines did not all arrive in the telnet console");
        double took = Seconds(begin);
        bool same = driver.WaitUntil(
            [&] {
                auto w = platform::FindWindowObject(output);
                auto* edit = qobject_cast<QPlainTextEdit*>(view.WidgetOf(output));
                return w && edit && platform::view::qt::ToLayerLines(edit->toPlainText()) == w->text;
            },
            5000);
        results.ok &= Report("telnet-output-qt end_to_end", kEndToEndLines, took,
                             std::string(" view_matches=") + (same ? "yes" : "NO"));
        results.ok &= same;
    }
}

// The offscreen platform tells of each window operation that it does without: not news here.
void Quiet(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!message.startsWith(QStringLiteral("This plugin does not support")))
        qt_message_output(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    capture::FloodMain(argc, argv);
    capture::HeadlessCaptureMain(argc, argv);
    const bool captureOnly = argc > 1 && std::strcmp(argv[1], "capture") == 0;
    qInstallMessageHandler(Quiet);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    support::PtyPair pty;
    support::DeviceFolder::Link("com1", pty.SlavePath());
    support::TempCurrentDir dir;
    support::PrivateHome home;

    auto view = platform::view::CreateQtView();
    if (!view) {
        std::fprintf(stderr, "console_qt: the Qt view did not start\n");
        return 1;
    }
    auto& qtView = dynamic_cast<platform::view::qt::QtView&>(*view);
    platform::view::SetView(view.get());
    platform::RegisterResources(AppResources());

    // The capture's file dialog is answered with a new file in the temporary folder.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (d && d->isVisible()) {
                // Typed into the name field (selectFile leaves a focused field alone).
                if (auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    field->setText(QString::fromStdString(dir.Path() + "/bench.cap"));
                static_cast<QDialog*>(d)->accept();
            }
        }
    });
    answer.start(20);

    Results results;
    support::UiDriver driver(GetCurrentThreadId());
    std::thread drive([&] {
        Drive(driver, qtView, pty, dir.Path(), captureOnly, results);
        HWND main = driver.WaitWindow(support::kMainTitle, 1000);
        // A run that failed may have left a modal window open: the quit ends every loop.
        driver.OnUi([&] {
            if (main && results.ok)
                ::PostMessage(main, WM_CLOSE, 0, 0);
            else
                ::PostQuitMessage(1);
        });
    });
    AfxWinMain("", "varnel");
    drive.join();
    answer.stop();
    platform::view::SetView(nullptr);
    view.reset();
    return results.ok ? 0 : 1;
}
