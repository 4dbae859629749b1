// How fast a signal ends the program: build/varnel as a process, headless, in an unattended upload from the
// simulated box; the time from the signal to the process's exit, for each signal and for a closed terminal's
// two SIGHUPs. The target: every end within 2 s, with status 0 and no partial upload file left.
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/program_run.h"
#include "support/pty.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr double kTargetSeconds = 2.0;

struct Case {
    const char* name;
    int sig;
    int times;
};

// The seconds from the signal to the exit; a negative figure when the run went wrong.
double EndAfterSignal(const Case& c)
{
    support::TempCurrentDir dir;
    support::PtyPair pty;
    support::DeviceFolder::Link("com3", pty.SlavePath());
    dir.WriteFile("varnel.cfg", "COM3\r\n4\r\nKEEP\r\nUPLOAD\r\nEXIT\r\nYES\r\n0\r\n0\r\n\r\n\r\n\r\n");
    support::BoxConfig config;
    config.loader = support::BoxLoader::V3;
    config.flashSize = 200000;
    config.rate = 20000;
    config.peerTimeoutMs = 1000;
    support::SimBox box(pty, config);
    support::ProgramRun program(dir.Path());
    if (!support::WaitPortOpened(pty.SlaveFd(), 20000))
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    box.Start();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (box.Sent().size() < 40000 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto signalled = std::chrono::steady_clock::now();
    for (int i = 0; i < c.times; ++i)
        program.Signal(c.sig);
    support::ProcessEnd end = program.Wait(20000);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    box.Stop();
    bool partialLeft = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        partialLeft |= entry.path().extension() == ".part";
    if (!end.ended || end.status != 0 || partialLeft) {
        std::printf("%s: ended %d, status %d, partial file left %d\n", c.name, end.ended, end.status, partialLeft);
        return -1;
    }
    return seconds;
}

} // namespace

int main()
{
    const Case cases[] = {{"SIGTERM", SIGTERM, 1}, {"SIGINT", SIGINT, 1}, {"SIGHUP", SIGHUP, 1},
                          {"SIGHUP twice (a closed terminal)", SIGHUP, 2}};
    int failures = 0;
    for (const Case& c : cases) {
        double seconds = EndAfterSignal(c);
        bool ok = seconds >= 0 && seconds < kTargetSeconds;
        std::printf("signal_end %-34s %6.3f s (target < %.1f s) %s\n", c.name, seconds, kTargetSeconds,
                    ok ? "ok" : "MISSED");
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
