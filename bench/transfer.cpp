// Download and upload over a paced 115200-baud line for each loader generation: whether the line bounds the
// transfer.
//   efficiency: the time the block phase's bytes need on the wire (both directions, in the order the
//               protocol sends them) divided by the time the box measured from its go to the end of the
//               blocks (the last block received, or the PC's answer to the last block sent);
//   cpu:        the program's CPU time during the block phase divided by its duration.
// The box runs in a child process of its own, so that the CPU time is the program's alone.
#include "afx.h"
#include "app/varneldlg.h"
#include "engine/datakinds.h"
#include "platform/testing.h"
#include "res/resource.h"
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/pty.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using support::BoxLoader;
using support::Bytes;

constexpr unsigned kRate = 11520; // 115200 baud, 10 bits a byte
constexpr std::size_t kImageSize = 48 * 1024 + 100; // the image, or the flash region uploaded
constexpr std::uint32_t kProgramRegion = 0x4FFFFFFF;

// The least efficiency for each case: the 3.0/4.0 loaders of a 1 ms-pause kind lose at most 2 percent of
// the line, the old loader (a box that answers at once) 5 percent. The program's CPU time stays below 5 percent
// of the transfer in every case.
constexpr double kMaxCpu = 0.05;

struct Case {
    const char* name;
    BoxLoader loader;
    int direction;
    double minEfficiency;
};

struct Timing {
    double start = 0; // the box's go sent
    double end = 0;   // the last block (old loader: its confirmation) received
    bool ok = false;
};

double MonotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

Bytes Image(BoxLoader loader)
{
    Bytes image = support::RandomBytes(kImageSize, 3);
    image[164] = 0x41;
    image[165] = 0x42;
    return image;
}

std::size_t Blocks() { return (kImageSize + 2047) / 2048; }

// Bytes from the PC that the box has received when the block phase is over.
std::size_t ReceivedAtEnd(const Case& c)
{
    const bool old = c.loader == BoxLoader::Old;
    if (c.direction == DIRECTION_UPLOAD) {
        if (old)
            return 3 + 1 + (3 + 1) * Blocks(); // request, go; the PC's sum and 'F' each
        return (c.loader == BoxLoader::V4 ? 13 : 12) + Blocks(); // request; 'K' each
    }
    if (old)
        return 11 + kImageSize + 3 * Blocks() + Blocks(); // request, lengths and blocks, 'K' each
    return (c.loader == BoxLoader::V4 ? 13 : 12) + kImageSize + 4 * Blocks();
}

// The block phase's bytes on the wire, one after the other.
std::size_t WireBytes(const Case& c)
{
    const bool old = c.loader == BoxLoader::Old;
    if (c.direction == DIRECTION_UPLOAD)
        return kImageSize + Blocks() * (old ? 3 + 3 + 1 + 1 : 4 + 1); // old: length, sum, 'K', 'F'; else sum, 'K'
    if (old)
        return kImageSize + Blocks() * (3 + 3 + 1) + (Blocks() - 1); // length, sum, 'K'; 'F' between blocks
    return kImageSize + 4 * Blocks();
}

// The child: waits for its go, plays the box once, reports the timing.
[[noreturn]] void RunBox(support::PtyPair& pty, const Case& c, int goFd, int reportFd)
{
    char go;
    if (read(goFd, &go, 1) != 1)
        _exit(1);
    support::BoxConfig config;
    config.loader = c.loader;
    config.rate = kRate;
    config.answerDelayMs = 35; // the PC switches its rate 30 ms after the request
    config.flash[c.loader == BoxLoader::Old ? support::kOldLoaderRegion : kProgramRegion] = Image(c.loader);
    Timing timing;
    timing.start = -1;
    {
        support::SimBox box(pty.MasterFd(), config, pty.SlaveFd());
        box.Start();
        if (box.WaitStage(support::BoxStage::Transferring, 20000)) {
            timing.start = MonotonicSeconds();
            if (write(reportFd, &timing.start, sizeof timing.start) != static_cast<ssize_t>(sizeof timing.start))
                _exit(1);
            while (box.Received().size() < ReceivedAtEnd(c) && box.Stage() < support::BoxStage::Done)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            timing.end = MonotonicSeconds();
        } else if (write(reportFd, &timing.start, sizeof timing.start) != static_cast<ssize_t>(sizeof timing.start)) {
            _exit(1);
        }
        support::BoxResult result = box.WaitDone(30000);
        timing.ok = result.ok;
        if (!result.ok)
            std::fprintf(stderr, "box: %s\n", result.summary.c_str());
        box.Stop();
    }
    if (write(reportFd, &timing, sizeof timing) != static_cast<ssize_t>(sizeof timing))
        _exit(1);
    _exit(0);
}

struct Child {
    pid_t pid = -1;
    int goFd = -1;
    int reportFd = -1;
};

} // namespace

int main()
{
    const Case cases[] = {
        {"download_old", BoxLoader::Old, DIRECTION_DOWNLOAD, 0.95}, {"download_v3", BoxLoader::V3, DIRECTION_DOWNLOAD, 0.98},
        {"download_v4", BoxLoader::V4, DIRECTION_DOWNLOAD, 0.98},   {"upload_old", BoxLoader::Old, DIRECTION_UPLOAD, 0.95},
        {"upload_v3", BoxLoader::V3, DIRECTION_UPLOAD, 0.98},       {"upload_v4", BoxLoader::V4, DIRECTION_UPLOAD, 0.98},
    };
    constexpr int kCases = sizeof(cases) / sizeof(cases[0]);

    // The boxes' processes start before the program has any thread.
    std::vector<std::unique_ptr<support::PtyPair>> ptys;
    std::vector<Child> children;
    for (const Case& c : cases) {
        ptys.push_back(std::make_unique<support::PtyPair>());
        int go[2], report[2];
        if (pipe(go) != 0 || pipe(report) != 0)
            return 1;
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            close(report[0]);
            RunBox(*ptys.back(), c, go[0], report[1]);
        }
        close(go[0]);
        close(report[1]);
        children.push_back({pid, go[1], report[0]});
    }

    support::AppRun app;
    if (!app.Start())
        return 1;
    int failures = 0;
    for (int i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        Bytes image = Image(c.loader);
        std::string path = app.dir.WriteFile("image.bin", std::string(image.begin(), image.end()));
        app.robot.OnUi([&] { std::strcpy(static_cast<CVarnelDlg*>(AfxGetMainWnd())->m_szFilePath, path.c_str()); });
        app.robot.Select(app.Item(IDC_COMBO_KIND), KIND_PROGRAM_ONLY);
        app.robot.Select(app.Item(IDC_COMBO_DIRECTION), c.direction);
        app.robot.Select(app.Item(IDC_COMBO_BAUD), 4);
        support::DeviceFolder::Link("com1", ptys[i]->SlavePath());

        if (write(children[i].goFd, "g", 1) != 1)
            return 1;
        app.robot.Click(app.Item(ID_CONNECT));
        double started = 0;
        if (read(children[i].reportFd, &started, sizeof started) != static_cast<ssize_t>(sizeof started))
            return 1;
        double wallStart = MonotonicSeconds();
        double cpuStart = CpuSeconds();
        Timing timing;
        if (read(children[i].reportFd, &timing, sizeof timing) != static_cast<ssize_t>(sizeof timing))
            return 1;
        double cpu = (CpuSeconds() - cpuStart) / (MonotonicSeconds() - wallStart);
        double efficiency = (static_cast<double>(WireBytes(c)) / kRate) / (timing.end - timing.start);
        if (!timing.ok || timing.end <= timing.start) {
            std::printf("%s failed\n", c.name);
            ++failures;
        } else {
            bool met = efficiency >= c.minEfficiency && cpu < kMaxCpu;
            std::printf("%s efficiency=%.3f cpu=%.3f target_efficiency=%.2f target_cpu<%.2f %s\n", c.name, efficiency,
                        cpu, c.minEfficiency, kMaxCpu, met ? "ok" : "MISSED");
            if (!met)
                ++failures;
        }
        std::fflush(stdout);

        // The result, then the link is closed and the controls idle.
        if (c.loader != BoxLoader::Old && c.direction == DIRECTION_DOWNLOAD)
            platform::testing::AdvanceTickCount(15001);
        if (app.robot.WaitMessageBox(20000))
            app.robot.AnswerMessageBox(IDOK);
        app.robot.WaitUntil([] { return !static_cast<CVarnelDlg*>(AfxGetMainWnd())->m_serial.m_bConnected.load(); });
        HWND connect = app.Item(ID_CONNECT);
        app.robot.WaitUntil([connect] { return ::IsWindowEnabled(connect) != FALSE; }); // the controls idle
        waitpid(children[i].pid, nullptr, 0);
    }
    return failures ? 1 : 0;
}
