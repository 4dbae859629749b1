// The capture benchmark: the box's console lines flood a pseudo-terminal as fast as the reader takes them,
// and a program logs them to a file. The flood comes from a child process (so that its work is not counted
// as the reader's); the same flood is logged by two terminals (tio, picocom) run on a pseudo-terminal of
// their own, for scale. The flood writer is this benchmark's own program started again with "--flood"
// (FloodMain), so that no copy of the program's memory stands in its way. Each run gives its rate against
// the line rate of 115200 baud (11520 bytes a second), whether the file holds the flood byte for byte, and
// the reader's CPU time.
//
// The readers are measured in turn, one run of each per round (MeasureInTurn), and judged against one
// another round by round (Compare): a machine that is slower or busier than another slows them all alike,
// so a target set as a ratio holds on every machine of the developers' kind, where a fixed rate does not
// (the same program gave 80 times the line rate on one such machine and 130 on the next).
#pragma once

#include "console_bench.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace bench::capture {

constexpr double kLineBytesPerSecond = 11520.0; // 115200 baud, 10 bits a byte
constexpr int kRuns = 3;

// Lines in one flood: 350,878 lines of 57 bytes (20 MB); VARNEL_BENCH_FLOOD_LINES sets fewer for a quick try.
inline int FloodLines()
{
    const char* s = std::getenv("VARNEL_BENCH_FLOOD_LINES");
    int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : 350878;
}

inline std::size_t FloodBytes(int lines) { return static_cast<std::size_t>(lines) * kConsoleLineBytes; }

// The flood writer: "<program> --flood <lines>" writes the lines to its standard input (a pty master,
// possibly non-blocking) and ends. Call at the top of main: it returns only when not asked to flood.
inline void FloodMain(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--flood") != 0)
        return;
    const int fd = 0;
    const int lines = std::atoi(argv[2]);
    constexpr int kBatch = 1000;
    std::vector<char> batch(static_cast<std::size_t>(kBatch) * kConsoleLineBytes);
    for (int first = 0; first < lines; first += kBatch) {
        int count = std::min(kBatch, lines - first);
        for (int i = 0; i < count; ++i)
            FillConsoleLine(batch.data() + static_cast<std::size_t>(i) * kConsoleLineBytes, first + i);
        const char* p = batch.data();
        std::size_t left = static_cast<std::size_t>(count) * kConsoleLineBytes;
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n > 0) {
                p += n;
                left -= static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                std::exit(1);
            } else {
                pollfd pfd{fd, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
            }
        }
    }
    std::exit(0);
}

// Starts this program again as "<program> <mode> <lines>", with `fd` as its descriptor `childFd`; -1 when
// it cannot. The program's file is named as readlink gives it, so that under valgrind the child is the
// program and not the tool; "/proc/self/exe" when that name is gone (the program was built anew meanwhile).
inline pid_t SpawnSelf(const char* mode, int lines, int fd, int childFd)
{
    char self[4096] = {};
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0 || ::access(self, X_OK) != 0)
        std::strcpy(self, "/proc/self/exe");
    std::string modeArg = mode;
    std::string count = std::to_string(lines);
    char* argv[] = {self, modeArg.data(), count.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, childFd);
    pid_t pid = -1;
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Starts the flood writer on `fd`.
inline pid_t StartFlood(int fd, int lines) { return SpawnSelf("--flood", lines, fd, 0); }

inline long FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The file holds exactly the flood of `lines` lines.
inline bool FileIsFlood(const std::string& path, int lines)
{
    std::ifstream in(path, std::ios::binary);
    char expected[kConsoleLineBytes];
    char got[kConsoleLineBytes];
    for (int i = 0; i < lines; ++i) {
        FillConsoleLine(expected, i);
        if (!in.read(got, kConsoleLineBytes) || std::memcmp(got, expected, kConsoleLineBytes) != 0)
            return false;
    }
    return in.peek() == std::char_traits<char>::eof();
}

struct Run {
    double ratio = 0;
    bool exact = false;
    double cpuSeconds = 0;
    long peakRssKiB = 0;
};

inline double CpuSeconds(const rusage& u)
{
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Floods `masterFd` and waits until the file at `path` holds the whole flood; the seconds it took (0 when
// the flood writer did not start). A reader that keeps the tail in a buffer of its own until it ends is
// timed to the flood's last write, once its file has stopped growing for half a second.
inline double TimeFlood(int masterFd, int lines, const std::string& path)
{
    const long total = static_cast<long>(FloodBytes(lines));
    auto start = Clock::now();
    pid_t writer = StartFlood(masterFd, lines);
    if (writer < 0)
        return 0;
    bool written = false;
    double writtenAt = 0;
    long lastSize = -1;
    auto lastGrowth = Clock::now();
    for (;;) {
        long size = FileSize(path);
        if (size >= total)
            break;
        if (size != lastSize) {
            lastSize = size;
            lastGrowth = Clock::now();
        }
        if (!written && ::waitpid(writer, nullptr, WNOHANG) == writer) {
            written = true;
            writtenAt = Seconds(start);
        }
        if (written && Seconds(lastGrowth) > 0.5)
            return writtenAt;
        if (Seconds(start) > 600)
            break;
        ::usleep(1000);
    }
    double seconds = Seconds(start);
    if (!written)
        ::waitpid(writer, nullptr, 0);
    return seconds;
}

// The terminal `argv` (its log file named in it) on a pty of its own as its terminal, whose output is
// read and dropped; the serial side is another pty, flooded once the terminal has put it in raw mode.
// `devicePlaceholder` in argv is replaced by the serial side's path.
inline Run RunTerminal(std::vector<std::string> argv, const std::string& logPath, int lines)
{
    Run run;
    int serial = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (serial < 0 || grantpt(serial) != 0 || unlockpt(serial) != 0)
        return run;
    char name[128] = {};
    ptsname_r(serial, name, sizeof name);
    for (auto& a : argv)
        if (a == "DEVICE")
            a = name;
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    ::unlink(logPath.c_str());

    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execvp(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) {
        ::close(serial);
        return run;
    }
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        char buffer[65536];
        while (draining) {
            pollfd pfd{terminal, POLLIN, 0};
            if (::poll(&pfd, 1, 100) > 0 && ::read(terminal, buffer, sizeof buffer) <= 0)
                break;
        }
    });
    // Ready once the serial side is raw: before that the line discipline would change the bytes.
    bool raw = false;
    for (int i = 0; i < 5000 && !raw; ++i) {
        termios t{};
        raw = tcgetattr(serial, &t) == 0 && !(t.c_lflag & (ICANON | ECHO)) && FileSize(logPath) >= 0;
        if (!raw)
            ::usleep(1000);
    }
    ::usleep(200000); // the terminal settles into its loop
    double seconds = raw ? TimeFlood(serial, lines, logPath) : 0;
    ::kill(pid, SIGTERM);
    rusage usage{};
    int status = 0;
    for (int i = 0; i < 200 && ::wait4(pid, &status, WNOHANG, &usage) == 0; ++i)
        ::usleep(10000);
    if (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &usage);
    }
    draining = false;
    drain.join();
    ::close(terminal);
    ::close(serial);
    if (seconds > 0)
        run.ratio = FloodBytes(lines) / seconds / kLineBytesPerSecond;
    run.exact = raw && FileIsFlood(logPath, lines);
    run.cpuSeconds = CpuSeconds(usage);
    run.peakRssKiB = usage.ru_maxrss;
    ::unlink(logPath.c_str());
    return run;
}

// This process's peak resident memory in KiB: its own (getrusage would count the memory of the process
// that started it, when it was started by posix_spawn).
inline long PeakRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string field;
    long kib = 0;
    while (status >> field)
        if (field == "VmHWM:" && status >> kib)
            break;
    return kib;
}

// One run of this program: `startCapture` begins a capture into `path` (the program reads the pty whose
// master is `masterFd`), `stopCapture` ends it. CPU time and peak memory are this process's.
inline Run RunProgram(int masterFd, const std::string& path, int lines, const std::function<bool()>& startCapture,
                      const std::function<void()>& stopCapture)
{
    Run run;
    if (!startCapture())
        return run;
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    double seconds = TimeFlood(masterFd, lines, path);
    ::getrusage(RUSAGE_SELF, &after);
    stopCapture();
    if (seconds > 0)
        run.ratio = FloodBytes(lines) / seconds / kLineBytesPerSecond;
    run.exact = FileIsFlood(path, lines);
    run.cpuSeconds = CpuSeconds(after) - CpuSeconds(before);
    run.peakRssKiB = PeakRssKiB();
    ::unlink(path.c_str());
    return run;
}

struct Summary {
    double minRatio = 0, medianRatio = 0, maxRatio = 0;
    bool exact = true;
    double cpuSeconds = 0; // the median run's
    double cpuPerMb = 0;
    long peakRssKiB = 0;
    std::vector<Run> runs; // in the order of the rounds
    int lines = 0;         // in each run's flood
};

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double CpuPerMb(const Run& r, int lines) { return r.cpuSeconds / (FloodBytes(lines) / 1e6); }

inline Summary Summarise(const std::vector<Run>& runs, int lines)
{
    Summary s;
    s.runs = runs;
    s.lines = lines;
    if (runs.empty())
        return s;
    for (const Run& r : runs) {
        s.exact = s.exact && r.exact;
        s.peakRssKiB = std::max(s.peakRssKiB, r.peakRssKiB);
    }
    std::vector<Run> sorted = runs;
    std::sort(sorted.begin(), sorted.end(), [](const Run& a, const Run& b) { return a.ratio < b.ratio; });
    const Run& median = sorted[sorted.size() / 2];
    s.minRatio = sorted.front().ratio;
    s.medianRatio = median.ratio;
    s.maxRatio = sorted.back().ratio;
    s.cpuSeconds = median.cpuSeconds;
    s.cpuPerMb = CpuPerMb(median, lines);
    return s;
}

// "debug-console-capture <who> ratio=<median> exact=<yes|no> cpu_s_per_mb=<x> ..." with min/median/max.
inline void Print(const std::string& who, const Summary& s)
{
    std::printf("debug-console-capture %s ratio=%.0f exact=%s cpu_s_per_mb=%.3f runs_min_median_max=%.0f/%.0f/%.0f "
                "cpu_s=%.1f peak_rss_mib=%.1f\n",
                who.c_str(), s.medianRatio, s.exact ? "yes" : "no", s.cpuPerMb, s.minRatio, s.medianRatio, s.maxRatio,
                s.cpuSeconds, s.peakRssKiB / 1024.0);
    std::fflush(stdout);
}

// The peak memory of a reader, which does not depend on the machine's speed: the program's before its
// console was made fast, with 5 % for the spread of a measurement (PeakRssWithin). The headless program's is
// that of a process of its own (8.1 MiB; 7.9 in the benchmark's process, as it was measured before).
constexpr double kPeakRssHeadlessMiB = 8.1;
constexpr double kPeakRssQtOffscreenMiB = 62.4;
constexpr double kPeakRssQtXcbMiB = 69.3;

inline bool PeakRssWithin(const Summary& s, double limitMiB) { return s.peakRssKiB / 1024.0 <= limitMiB * 1.05; }

// A reader measured in turn with others: `once` gives one run on a flood of `lines` lines.
struct Reader {
    std::string who;
    int lines;
    std::function<Run()> once;
};

// kRuns rounds, each with one run of every reader in the order given; a summary per reader, each printed
// as "debug-console-capture <who> ...".
inline std::vector<Summary> MeasureInTurn(const std::vector<Reader>& readers)
{
    std::vector<std::vector<Run>> runs(readers.size());
    for (int round = 0; round < kRuns; ++round)
        for (std::size_t i = 0; i < readers.size(); ++i)
            runs[i].push_back(readers[i].once());
    std::vector<Summary> summaries;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        summaries.push_back(Summarise(runs[i], readers[i].lines));
        Print(readers[i].who, summaries.back());
    }
    return summaries;
}

// One reader against another, round by round: the medians of the rates' ratio and of the ratio of the CPU
// seconds per megabyte.
struct Relative {
    double rate = 0;
    double cpuPerMb = 0;
};

// "debug-console-capture <who> vs <other>: rate_ratio=<x> cpu_per_mb_ratio=<x> (round by round, median)".
inline Relative Compare(const std::string& who, const Summary& a, const std::string& other, const Summary& b)
{
    std::vector<double> rates, cpus;
    for (std::size_t i = 0; i < a.runs.size() && i < b.runs.size(); ++i) {
        const Run& x = a.runs[i];
        const Run& y = b.runs[i];
        if (y.ratio > 0)
            rates.push_back(x.ratio / y.ratio);
        if (y.cpuSeconds > 0)
            cpus.push_back(CpuPerMb(x, a.lines) / CpuPerMb(y, b.lines));
    }
    Relative r{Median(rates), Median(cpus)};
    std::printf("debug-console-capture %s vs %s: rate_ratio=%.2f cpu_per_mb_ratio=%.2f (round by round, median)\n",
                who.c_str(), other.c_str(), r.rate, r.cpuPerMb);
    std::fflush(stdout);
    return r;
}

// tio on a quarter of the flood: it keeps a core busy (about 5 CPU seconds a megabyte), its rate is steady
// within seconds, and a whole flood would take it minutes.
inline Reader Tio(const std::string& folder, int lines)
{
    const int quarter = std::max(1, lines / 4);
    return {"tio", quarter, [folder, quarter] {
                const std::string log = folder + "/terminal.log";
                return RunTerminal({"tio", "--log", "--log-file", log, "DEVICE"}, log, quarter);
            }};
}

inline Reader Picocom(const std::string& folder, int lines)
{
    return {"picocom", lines, [folder, lines] {
                const std::string log = folder + "/terminal.log";
                return RunTerminal({"picocom", "--quiet", "--logfile", log, "DEVICE"}, log, lines);
            }};
}

// "debug-console-capture <who> target: <what>: ok|MISSED"; `ok` back.
inline bool Verdict(const std::string& who, const std::string& what, bool ok)
{
    std::printf("debug-console-capture %s target: %s: %s\n", who.c_str(), what.c_str(), ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return ok;
}

} // namespace bench::capture
