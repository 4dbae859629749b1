// How soon the link and its reception task answer, in milliseconds, the slowest of several rounds against its
// target (the tests allow seconds, for a loaded machine and the sanitizers):
//   close_tasks: Close, until both worker tasks have ended (a task ends in its next pass of 10 ms);
//   close_write: Close while a write waits on a line that nobody reads, until the write has returned;
//   hello:       the box's hello written, until the program's upload request arrives (the whole program).
#include "afx.h"
#include "app/varneldlg.h"
#include "engine/datakinds.h"
#include "engine/loader.h"
#include "engine/seriallink.h"
#include "res/resource.h"
#include "support/app_fixture.h"
#include "support/pty.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 20;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The slowest of the rounds, each measured by `round` (a negative figure: the round failed).
bool Report(const char* name, double targetMs, const std::function<double()>& round)
{
    double slowest = 0;
    bool failed = false;
    for (int i = 0; i < kRounds; ++i) {
        double ms = round();
        failed = failed || ms < 0;
        slowest = std::max(slowest, ms);
    }
    bool met = !failed && slowest <= targetMs;
    std::printf("link_%s slowest_ms=%.1f target_ms<=%.0f %s\n", name, slowest, targetMs,
                failed ? "FAILED" : met ? "ok" : "MISSED");
    std::fflush(stdout);
    return met;
}

double CloseTasks(CSerialLink& link)
{
    if (!link.Open())
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // both tasks in their passes
    auto start = Clock::now();
    link.Close();
    link.WaitForTasks();
    return MsSince(start);
}

double CloseWrite(CSerialLink& link)
{
    if (!link.Open())
        return -1;
    // The reception task stands aside, as during an old loader's blocks, and nobody reads the line.
    link.m_byLoader = LOADER_OLD;
    link.m_bBusy = TRUE;
    std::vector<BYTE> block(64 * 1024, 'x');
    std::thread writer([&] { link.Write(block.data(), static_cast<DWORD>(block.size())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = Clock::now();
    link.Close();
    writer.join();
    double ms = MsSince(start);
    link.WaitForTasks();
    return ms;
}

double HelloAnswered(support::AppRun& app, support::PtyPair& pty)
{
    app.robot.Click(app.Item(ID_CONNECT));
    pty.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the reception task in its passes
    auto start = Clock::now();
    pty.Write("\x03\x04\x30");
    std::vector<unsigned char> request = pty.Read(1, 5000);
    double ms = MsSince(start);
    app.robot.Click(app.Item(ID_DISCONNECT));
    app.robot.WaitUntil([&] { return ::IsWindowEnabled(app.Item(ID_CONNECT)) != FALSE; }, 5000);
    return !request.empty() && request[0] == 'C' ? ms : -1;
}

} // namespace

int main()
{
    support::PtyPair pty;
    support::DeviceFolder::Link("com1", pty.SlavePath());
    bool met = true;
    {
        CSerialLink link;
        met = Report("close_tasks", 50, [&] { return CloseTasks(link); }) && met;
        met = Report("close_write", 50, [&] { return CloseWrite(link); }) && met;
    }
    support::AppRun app;
    if (!app.Start())
        return 1;
    app.robot.Select(app.Item(IDC_COMBO_KIND), KIND_BOOT_ONLY);
    app.robot.Select(app.Item(IDC_COMBO_DIRECTION), DIRECTION_UPLOAD);
    met = Report("hello", 50, [&] { return HelloAnswered(app, pty); }) && met;
    return met ? 0 : 1;
}
