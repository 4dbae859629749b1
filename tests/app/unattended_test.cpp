// Unattended transfers: build/varnel as a process of its own, headless, with a settings file that names
// the port, the direction and "EXIT"; the simulated box on a pseudo-terminal through the device folder.
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/program_run.h"
#include "support/pty.h"
#include "transfer_files.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::ProcessEnd;
using support::ProgramRun;
using support::WaitPortOpened;

class Unattended : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(support::ProgramPath())) << support::ProgramPath() << " is not built";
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

// An unattended upload of the program region under way: the program started (under `starter`), connected
// by itself, and the box sending its blocks into the hidden partial file.
class UnattendedUpload : public Unattended {
protected:
    static constexpr std::uint32_t kProgramRegion = 0x4FFFFFFF;

    void SetUp() override
    {
        Unattended::SetUp();
        WriteSettings("UPLOAD", "");
        dir.WriteFile(name, std::string(earlier.begin(), earlier.end()));
    }

    // Starts the program and the box; false when no upload got under way.
    bool StartUpload(const support::BoxConfig& config, const support::ProgramStart& start = support::ProgramStart())
    {
        box = std::make_unique<support::SimBox>(pty, config);
        program = std::make_unique<ProgramRun>(dir.Path(), start);
        if (!WaitPortOpened(pty.SlaveFd(), 10000)) {
            ADD_FAILURE() << "the program did not connect by itself";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        box->Start();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(std::filesystem::exists(partial) && box->Sent().size() > 20000) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::filesystem::exists(partial);
    }

    void Finish()
    {
        program.reset();
        box->Stop();
        box.reset();
        pty.Drain();
    }

    const std::string name = "Program(" + Today() + ").dat";
    const std::string partial = dir.Path() + "/." + name + ".part";
    const support::Bytes earlier = support::RandomBytes(30000, 4);
    std::unique_ptr<support::SimBox> box;
    std::unique_ptr<ProgramRun> program;
};

// Ten seconds of blocks: the upload is under way whenever a signal comes.
support::BoxConfig LongUpload()
{
    support::BoxConfig config;
    config.loader = support::BoxLoader::V3;
    config.flashSize = 200000;
    config.rate = 20000;
    config.peerTimeoutMs = 1000;
    return config;
}

TEST_F(UnattendedUpload, ASignalEndsTheProgramAsClosingItsWindowDoes)
{
    // A session that ends (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP: the shell's, then the
    // kernel's, a few milliseconds apart) in the middle of an upload: the program ends at once and cleanly,
    // as when its window is closed.
    struct Case {
        int sig;
        int times;
        int gapMs; // between two signals
    };
    for (const Case& c : {Case{SIGTERM, 1, 0}, Case{SIGINT, 1, 0}, Case{SIGHUP, 1, 0}, Case{SIGHUP, 2, 0},
                          Case{SIGHUP, 2, 50}}) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + " x" + std::to_string(c.times) + ", " +
                     std::to_string(c.gapMs) + " ms apart");
        ASSERT_TRUE(StartUpload(LongUpload())) << "no upload under way";
        for (int i = 0; i < c.times; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
            program->Signal(c.sig);
        }
        ProcessEnd ended = program->Wait(10000);
        EXPECT_TRUE(ended.ended) << "killed by signal " << ended.signal;
        EXPECT_EQ(ended.status, 0) << ended.stderrText;
        support::BoxResult result = box->WaitDone(5000);
        EXPECT_FALSE(result.ok) << result.summary;
        EXPECT_LT(box->Sent().size(), 150000u) << "the upload went on";
        Finish();
        EXPECT_FALSE(std::filesystem::exists(partial)) << "the partial upload file is left behind";
        EXPECT_EQ(FileBytes(dir.Path() + "/" + name), earlier);
    }
}

TEST_F(UnattendedUpload, ASignalItsStarterIgnoredStaysIgnored)
{
    // `nohup varnel` and a script's background job (its shell ignores SIGINT for it): the signal they
    // ignore, sent twice, changes nothing and the upload completes; one they leave alone still ends it.
    const std::vector<std::string> nohup = {"nohup"};
    const std::vector<std::string> noInterrupt = {"sh", "-c", "trap '' INT; exec \"$0\""};
    struct Case {
        const char* starter;
        std::vector<std::string> command;
        int sig;
        bool ignored;
    };
    const Case cases[] = {{"nohup", nohup, SIGHUP, true},
                          {"a background job", noInterrupt, SIGINT, true},
                          {"nohup", nohup, SIGTERM, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.starter) + ", " + strsignal(c.sig));
        support::Bytes flash = support::RandomBytes(80000, 11); // four seconds of blocks
        support::BoxConfig config;
        config.loader = support::BoxLoader::V3;
        config.flash[kProgramRegion] = flash;
        config.rate = 20000;
        ASSERT_TRUE(StartUpload(config, support::ProgramStart{"headless", c.command})) << "no upload under way";
        program->Signal(c.sig);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        program->Signal(c.sig);
        ProcessEnd ended = program->Wait(30000);
        EXPECT_TRUE(ended.ended) << "killed by signal " << ended.signal;
        EXPECT_EQ(ended.status, 0) << ended.stderrText;
        support::BoxResult result = box->WaitDone(5000);
        Finish();
        if (c.ignored) {
            EXPECT_TRUE(result.ok) << result.summary;
            EXPECT_EQ(FileBytes(dir.Path() + "/" + name), flash) << "the upload was not completed";
            dir.WriteFile(name, std::string(earlier.begin(), earlier.end()));
        } else {
            EXPECT_FALSE(result.ok) << result.summary;
            EXPECT_EQ(FileBytes(dir.Path() + "/" + name), earlier);
        }
        EXPECT_FALSE(std::filesystem::exists(partial));
    }
}

} // namespace
