// The capture benchmark's headless reader: the program itself, without a window, in a process of its own.
// "<benchmark> --headless-capture <lines>" starts the program with its link open on a pseudo-terminal and
// its debug console open, captures one flood, writes the run's figures as one line to its standard output
// and ends (HeadlessCaptureMain); RunHeadless runs it so and reads the line. The debug console's benchmark
// and the real window's both measure it this way, in turn with their other readers.
#pragma once

#include "capture_flood.h"
#include "console_bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench::capture {

// One capture of `lines` lines by the program that `program` runs, into a file of its temporary folder.
inline Run CaptureOnce(ConnectedProgram& program, int lines)
{
    HWND console = program.app.Main() ? OpenDebugConsole(program.app) : nullptr;
    if (!console)
        return {};
    auto& robot = program.app.robot;
    const std::string path = program.app.dir.Path() + "/flood.cap";
    HWND on = robot.Item(console, IDC_BTN_CAPTURE_ON);
    HWND off = robot.Item(console, IDC_BTN_CAPTURE_OFF);
    auto start = [&] {
        robot.QueueFileDialogAnswer(path);
        robot.Click(on);
        bool started = false;
        robot.OnUi([&] { started = !::IsWindowEnabled(on); });
        return started;
    };
    return RunProgram(program.pty.MasterFd(), path, lines, start, [&] { robot.Click(off); });
}

// Call at the top of main, after FloodMain: returns only when not asked for a headless capture.
inline void HeadlessCaptureMain(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--headless-capture") != 0)
        return;
    Run run;
    {
        ConnectedProgram program;
        run = CaptureOnce(program, std::atoi(argv[2]));
    }
    std::printf("%.6f %d %.6f %ld\n", run.ratio, run.exact ? 1 : 0, run.cpuSeconds, run.peakRssKiB);
    std::fflush(stdout);
    std::exit(run.ratio > 0 ? 0 : 1);
}

// One run of the headless program on a flood of `lines` lines, in a process of its own.
inline Run RunHeadless(int lines)
{
    Run run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    pid_t pid = SpawnSelf("--headless-capture", lines, out[1], 1);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    int exact = 0;
    if (std::sscanf(text.c_str(), "%lf %d %lf %ld", &run.ratio, &exact, &run.cpuSeconds, &run.peakRssKiB) == 4)
        run.exact = exact != 0;
    else
        std::fprintf(stderr, "the headless capture gave no figures\n");
    return run;
}

inline Reader Headless(int lines) { return {"headless", lines, [lines] { return RunHeadless(lines); }}; }

} // namespace bench::capture
