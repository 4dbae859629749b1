// What the console benchmarks share: the box's console lines, the line rate they are measured against,
// their report line, the program started with its link open, its debug console, and the reception task's
// side played into a console.
#pragma once

#include "afx.h"
#include "debugconsole/debugdialog.h"
#include "engine/messages.h"
#include "res/resource.h"
#include "support/app_fixture.h"
#include "support/elapsed.h"
#include "support/pty.h"

#include <cstring>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace bench {

using support::Clock;

constexpr double kLineBytesPerSecond = 11520.0; // 115200 baud, 10 bits a byte
constexpr double kBoxLinesPerSecond = 200.0;    // about 57 bytes a line
constexpr double kTargetRatio = 20.0;

inline long ResidentKiB()
{
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A console line: "console line <8 digits>: " and a 32-byte status, then CR LF.
constexpr int kConsoleLineBytes = 57;

// Writes line `n` (kConsoleLineBytes bytes, no terminator) with plain stores: a forked child may call it.
inline void FillConsoleLine(char* out, int n)
{
    const char head[] = "console line ";
    const char tail[] = ": status ok, temperature 41 C     \r\n";
    int at = 0;
    for (int i = 0; head[i]; ++i)
        out[at++] = head[i];
    for (int i = 7; i >= 0; --i, n /= 10)
        out[at + i] = static_cast<char>('0' + n % 10);
    at += 8;
    for (int i = 0; tail[i]; ++i)
        out[at++] = tail[i];
}

inline std::string ConsoleLine(int n)
{
    std::string line(kConsoleLineBytes, '\0');
    FillConsoleLine(line.data(), n);
    return line;
}

// Console lines from line 0 on, whole, until they hold at least `size` bytes.
inline std::string ConsoleLines(std::size_t size)
{
    std::string text;
    for (int n = 0; text.size() < size; ++n)
        text += ConsoleLine(n);
    return text;
}

inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }
using support::MsSince;

// "<what> lines=<n> lines_per_s=<x> ratio=<x><extra> target_ratio=20 ok|MISSED"; true when the target is met.
inline bool Report(const char* what, int lines, double seconds, const std::string& extra = "")
{
    double perSecond = lines / seconds;
    bool ok = perSecond / kBoxLinesPerSecond >= kTargetRatio;
    std::printf("%s lines=%d lines_per_s=%.0f ratio=%.1f%s target_ratio=%.0f %s\n", what, lines, perSecond,
                perSecond / kBoxLinesPerSecond, extra.c_str(), kTargetRatio, ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return ok;
}

// A benchmark's program: started with COM1 on the pseudo-terminal, its link open. app.Main() is null when it
// did not start (said on standard error).
struct ConnectedProgram {
    ConnectedProgram()
    {
        support::DeviceFolder::Link("com1", pty.SlavePath());
        if (app.Start())
            app.robot.Click(app.Item(ID_CONNECT));
        else
            std::fprintf(stderr, "the program did not start\n");
    }

    support::PtyPair pty;
    support::AppRun app;
};

// Opens the debug console of the program that `app` runs; its window, or null (said on standard error).
inline HWND OpenDebugConsole(support::AppRun& app)
{
    HWND main = app.Main();
    app.robot.OnUi([&] { ::SendMessage(main, WM_COMMAND, MAKEWPARAM(ID_DEBUG, BN_CLICKED), 0); });
    HWND console = app.robot.WaitWindow("DEBUG");
    if (!console)
        std::fprintf(stderr, "the debug console did not open\n");
    return console;
}

// Feeds `lines` console lines to the debug console as the reception task does (the line filled, then
// WM_SERIAL_LINE sent and waited for); the resident memory after `warmUpLines` lines, in KiB.
inline long FeedConsoleLines(CDebugDlg* pDlg, HWND console, int lines, int warmUpLines)
{
    long warmKiB = 0;
    for (int i = 0; i < lines; ++i) {
        if (i == warmUpLines)
            warmKiB = ResidentKiB();
        std::string line = ConsoleLine(i);
        std::memcpy(pDlg->m_szLine, line.data(), line.size());
        pDlg->m_nLineLength = static_cast<int>(line.size());
        ::SendMessage(console, WM_SERIAL_LINE, 0, 0);
    }
    return warmKiB;
}

} // namespace bench
