// Unattended transfers: build/varnel as a process of its own, headless, with a settings file that names
// the port, the direction and "EXIT"; the simulated box on a pseudo-terminal through the device folder.
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/pty.h"
#include "transfer_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The program beside the test programs' folder: <build>/varnel for <build>/tests/test_app.
std::string ProgramPath()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "varnel").string();
}

struct ProcessEnd {
    bool ended = false;
    int status = -1; // the exit status when it exited normally
    std::string stderrText;
};

// The program headless in a folder with no command line; killed when it has not ended in time.
class ProgramRun {
public:
    explicit ProgramRun(const std::string& dir) : m_errPath(dir + "/stderr.txt")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

        std::vector<std::string> env = {"VARNEL_VIEW=headless"};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("VARNEL_VIEW=", 0) != 0)
                env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        std::string program = ProgramPath();
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            ADD_FAILURE() << "cannot start " << program;
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramRun()
    {
        if (m_pid > 0)
            Wait(0);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Ends the program at once, as a user's kill or a power cut would.
    void Kill() { Signal(SIGKILL); }

    void Signal(int sig)
    {
        if (m_pid > 0)
            kill(m_pid, sig);
    }

    ProcessEnd Wait(int timeoutMs)
    {
        ProcessEnd end;
        if (m_pid <= 0)
            return end;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int wstatus = 0;
        while (waitpid(m_pid, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &wstatus, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
        end.ended = WIFEXITED(wstatus);
        end.status = end.ended ? WEXITSTATUS(wstatus) : -1;
        std::ifstream err(m_errPath);
        std::stringstream text;
        text << err.rdbuf();
        end.stderrText = text.str();
        return end;
    }

private:
    std::string m_errPath;
    pid_t m_pid = -1;
};

// True once the program has opened its end of the pseudo-terminal (it sets 9600 baud there).
bool WaitPortOpened(int slaveFd, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        termios tio{};
        if (tcgetattr(slaveFd, &tio) == 0 && cfgetospeed(&tio) == B9600)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class Unattended : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath() << " is not built";
        support::DeviceFolder::Link("com3", pty.SlavePath());
    }

    // Settings for COM3 at 115200 with "EXIT", in CR LF lines with comments as an editor leaves them.
    void WriteSettings(const std::string& direction, const std::string& image)
    {
        dir.WriteFile("varnel.cfg", "// unattended transfer\r\nCOM3\r\n4\r\nKEEP\r\n" + direction +
                                        "\r\nEXIT\r\nYES\r\n// window\r\n0\r\n0\r\n" + image + "\r\n\r\n\r\n");
    }

    // The program's run with the box on the line; the box's result, as far as it came. The box begins to
    // call once the program has connected by itself and had time to finish its start.
    support::BoxResult Run(support::BoxConfig config)
    {
        support::SimBox box(pty, std::move(config));
        ProgramRun program(dir.Path());
        EXPECT_TRUE(WaitPortOpened(pty.SlaveFd(), 10000)) << "the program did not connect by itself";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        box.Start();
        end = program.Wait(20000);
        support::BoxResult result = box.WaitDone(2000);
        if (!result.done)
            result = box.Result();
        box.Stop();
        return result;
    }

    support::TempCurrentDir dir;
    support::PtyPair pty;
    ProcessEnd end;
};

TEST_F(Unattended, DownloadEndsTheProgramAfterTheResult)
{
    support::Bytes image = support::RandomBytes(20000, 5); // "Program Only" by its size
    dir.WriteFile("image.bin", std::string(image.begin(), image.end()));
    WriteSettings("DOWNLOAD", "image.bin");
    support::BoxConfig config;
    config.loader = support::BoxLoader::Old;
    support::BoxResult result = Run(config);

    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.status, 0);
    EXPECT_NE(end.stderrText.find("MessageBox: varnel: Upgrade Complete\n"), std::string::npos) << end.stderrText;
    EXPECT_TRUE(result.ok) << result.summary;
    EXPECT_EQ(result.direction, support::BoxDirection::Download);
    EXPECT_EQ(result.image, image);
    EXPECT_EQ(result.baudIndex, 4);
}

TEST_F(Unattended, UploadEndsTheProgramAfterTheResult)
{
    WriteSettings("UPLOAD", ""); // no image: the kind stays "Program Only"
    const std::uint32_t kProgramRegion = 0x4FFFFFFF;
    support::Bytes flash = support::RandomBytes(10000, 9);
    support::BoxConfig config;
    config.loader = support::BoxLoader::V3;
    config.flash[kProgramRegion] = flash;
    std::string before = Today();
    support::BoxResult result = Run(config);
    std::string after = Today();

    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.status, 0);
    EXPECT_NE(end.stderrText.find("MessageBox: varnel: Data Upload Complete\n"), std::string::npos) << end.stderrText;
    EXPECT_EQ(result.direction, support::BoxDirection::Upload);
    EXPECT_EQ(result.region, kProgramRegion);
    // The file holds all that the box sent. The box itself may miss the program's last 'K': the program
    // closes the port right after it, and the close purges what the pseudo-terminal's other side has not
    // read yet.
    std::optional<support::Bytes> file = FileBytes(dir.Path() + "/Program(" + before + ").dat");
    if (!file)
        file = FileBytes(dir.Path() + "/Program(" + after + ").dat");
    EXPECT_EQ(file, flash);
}

TEST_F(Unattended, AKilledUploadLeavesTheEarlierBackupAlone)
{
    WriteSettings("UPLOAD", "");
    const std::string name = "Program(" + Today() + ").dat";
    support::Bytes earlier = support::RandomBytes(30000, 4);
    dir.WriteFile(name, std::string(earlier.begin(), earlier.end()));
    support::BoxConfig config;
    config.loader = support::BoxLoader::V3;
    config.flashSize = 200000;
    config.rate = 20000; // ten seconds of blocks
    support::SimBox box(pty, config);
    ProgramRun program(dir.Path());
    ASSERT_TRUE(WaitPortOpened(pty.SlaveFd(), 10000)) << "the program did not connect by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    box.Start();
    const std::string partial = dir.Path() + "/." + name + ".part";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(std::filesystem::exists(partial) && box.Sent().size() > 40000) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(partial)) << "no upload under way";
    program.Kill();
    program.Wait(5000);
    box.Stop();
    // The earlier backup stands; what the killed upload left carries a hidden, partial name.
    EXPECT_EQ(FileBytes(dir.Path() + "/" + name), earlier);
    EXPECT_LT(std::filesystem::file_size(partial), 200000u);
}

TEST_F(Unattended, ASignalEndsTheProgramAsClosingItsWindowDoes)
{
    // A session that ends (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) in the middle of an
    // upload: the program ends at once and cleanly, as when its window is closed.
    WriteSettings("UPLOAD", "");
    const std::string name = "Program(" + Today() + ").dat";
    support::Bytes earlier = support::RandomBytes(30000, 4);
    dir.WriteFile(name, std::string(earlier.begin(), earlier.end()));
    const std::string partial = dir.Path() + "/." + name + ".part";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        support::BoxConfig config;
        config.loader = support::BoxLoader::V3;
        config.flashSize = 200000;
        config.rate = 20000; // ten seconds of blocks
        config.peerTimeoutMs = 1000;
        support::SimBox box(pty, config);
        ProgramRun program(dir.Path());
        ASSERT_TRUE(WaitPortOpened(pty.SlaveFd(), 10000)) << "the program did not connect by itself";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        box.Start();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(std::filesystem::exists(partial) && box.Sent().size() > 40000) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(partial)) << "no upload under way";
        auto signalled = std::chrono::steady_clock::now();
        program.Signal(sig);
        ProcessEnd ended = program.Wait(5000);
        auto took = std::chrono::steady_clock::now() - signalled;
        EXPECT_TRUE(ended.ended) << "killed: it did not end by itself within 5 s";
        EXPECT_EQ(ended.status, 0) << ended.stderrText;
        EXPECT_LT(took, std::chrono::seconds(2));
        support::BoxResult result = box.WaitDone(3000);
        EXPECT_FALSE(result.ok) << result.summary;
        EXPECT_LT(box.Sent().size(), 150000u) << "the upload went on";
        box.Stop();
        EXPECT_FALSE(std::filesystem::exists(partial)) << "the partial upload file is left behind";
        EXPECT_EQ(FileBytes(dir.Path() + "/" + name), earlier);
        pty.Drain();
    }
}

} // namespace
