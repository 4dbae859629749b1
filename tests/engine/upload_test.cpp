// Uploads end to end: the box sends a flash region in chunks split anywhere, the program writes the file.
#include "engine/datakinds.h"
#include "engine/task.h"
#include "transfer_fixture.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <signal.h>
#include <sys/resource.h>

namespace {

using support::BoxConfig;
using support::BoxLoader;
using support::Bytes;

// The upload file's name for a kind prefix and today's date, as the main dialog makes it.
// Today's date is taken once, before any thread runs: the C library's local time is not thread-safe.
const std::string g_today = [] {
    std::time_t now = std::time(nullptr);
    char date[20];
    std::strftime(date, sizeof date, "%Y %m %d", std::localtime(&now));
    return std::string(date);
}();

// A prefix such as "Boot" gives "Boot(" plus the date plus ").dat". The tests make the swapped
// copy's name by cutting the last three characters, "dat", and appending "hex".
std::string DatedName(const char* prefix) { return std::string(prefix) + "(" + g_today + ").dat"; }

Bytes ReadAll(const std::string& path)
{
    // A file that cannot be opened reads as no bytes, so a missing upload fails the comparison
    // instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t Region(BoxLoader loader, std::uint32_t code)
{
    // The old loader's box keeps its upload in one fixed region whatever the kind. The newer
    // generations are keyed by the code the test passes, such as 0x1FFFFFFF for boot or 0x7FFFFFFF
    // for the whole program.
    return loader == BoxLoader::Old ? support::kOldLoaderRegion : code;
}

class UploadTest : public TransferTest {
protected:
    std::string FilePath(const std::string& name) { return app.dir.Path() + "/" + name; }
    // The hidden name an upload file has until it is complete.
    std::string PartialPath(const std::string& name) { return FilePath("." + name + ".part"); }

    // An earlier complete upload of the same name, which no failed upload may touch.
    Bytes WriteEarlierBackup(const std::string& name)
    {
        // Seed 99 differs from the seeds used for the box's flash, so any overwrite by a later
        // upload shows in the comparison.
        Bytes earlier = support::RandomBytes(30000, 99);
        app.dir.WriteFile(name, std::string(earlier.begin(), earlier.end()));
        return earlier;
    }

    void ExpectEarlierBackupKept(const std::string& name, const Bytes& earlier)
    {
        EXPECT_EQ(ReadAll(FilePath(name)), earlier) << "the earlier " << name << " is lost";
        EXPECT_FALSE(std::filesystem::exists(PartialPath(name))) << "the partial file is left behind";
    }

    // Once the header is taken, the status text shows the upload file's name (see the Status()
    // checks below).
    std::string Status() { return app.robot.Text(app.Item(IDC_STATIC_STATUS)); }

    // Starts an upload of `kind` from a box configured by `config`.
    void StartUpload(int kind, BoxConfig config)
    {
        // A file is chosen first. The tests then check that a finished or failed upload empties
        // the dialog's path.
        ChooseImage(Bytes(10, 1), "chosen.bin");
        Select(kind, DIRECTION_UPLOAD);
        StartBox(std::move(config));
    }
};

TEST_F(UploadTest, EachGenerationInChunksSplitAnywhere)
{
    struct Case {
        BoxLoader loader;
        std::size_t size;
        std::size_t randomChunks; // 0: every byte a chunk of its own
    };
    const Case cases[] = {
        {BoxLoader::V3, 5000, 700},       // 2052, 2052 and 908 bytes on the wire, in pieces of up to 700
        {BoxLoader::V4, 4096, 1500},      // two whole blocks; pieces across block ends
        {BoxLoader::Old, 6000, 900},      // three blocks, length bytes split too
        {BoxLoader::V3, 2000, 3000},      // one short block together with the go byte
        {BoxLoader::V3, 300, 0},          // byte by byte: header, go, block and sum (a pass a byte)
        {BoxLoader::V4, 300, 0},
        {BoxLoader::Old, 300, 0},
    };
    // Each case reuses the same fixture. The dated name repeats, so the file is removed and the
    // box stopped at the end of every pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(support::BoxLoaderName(c.loader)) + " " + std::to_string(c.size));
        BoxConfig config;
        config.loader = c.loader;
        config.flash[Region(c.loader, 0x1FFFFFFF)] = support::RandomBytes(c.size, 11);
        config.randomChunks = c.randomChunks;
        // Zero random chunks means one byte per write, with no gap between writes; otherwise
        // pieces of random size go out 2 ms apart.
        config.splitEveryByte = c.randomChunks == 0;
        config.gapMs = c.randomChunks == 0 ? 0 : 2;
        // With 2048-byte old-loader blocks, every generation has (size + 2047) / 2048 blocks, so
        // the checks below share one formula.
        config.oldBlockSize = 2048;
        std::string name = DatedName("Boot");
        // The stale partial file must be replaced by this upload and must not remain once it
        // completes.
        app.dir.WriteFile("." + name + ".part", "left by a program killed in an earlier upload");
        StartUpload(KIND_BOOT_ONLY, config);
        // OK is answered only after the box has finished, so its last answer is recorded before
        // the link closes. 30 s allows for the byte-by-byte cases.
        ExpectMessage("Data Upload Complete", 0, [&] { box->WaitStage(support::BoxStage::Done, 5000); }, 30000);
        ExpectIdle();
        support::BoxResult result = box->WaitDone();
        EXPECT_TRUE(result.ok) << result.summary;
        EXPECT_EQ(Status(), name);
        EXPECT_EQ(ReadAll(FilePath(name)), result.image);
        EXPECT_FALSE(std::filesystem::exists(PartialPath(name)));
        EXPECT_EQ(result.image.size(), c.size);
        // Boot Only gets no swapped ".hex" copy.
        EXPECT_FALSE(std::filesystem::exists(FilePath(name.substr(0, name.size() - 3) + "hex")));
        EXPECT_EQ(OnDialog([](CVarnelDlg& dlg) { return std::string(dlg.m_szFilePath); }), "");
        if (c.loader == BoxLoader::Old) {
            // The old loader's progress bar runs as a percentage, 0 to 100. The newer loaders
            // count blocks.
            EXPECT_EQ(app.robot.Range(app.Item(IDC_PROGRESS)), std::make_pair(0, 100));
            // One 'F' per block: 6000 bytes gives (6000 + 2047) / 2048 = 3, so "FFF"; 300 bytes
            // gives one 'F'.
            EXPECT_EQ(result.answers, Bytes((c.size + 2047) / 2048, 'F'));
        } else {
            // For example, 5000 bytes gives 3 blocks, so the range is (0, 3) and the answers are
            // "KKK"; 4096 bytes gives exactly 2.
            int blocks = static_cast<int>((c.size + 2047) / 2048);
            EXPECT_EQ(app.robot.Range(app.Item(IDC_PROGRESS)), std::make_pair(0, blocks));
            EXPECT_EQ(result.answers, Bytes(blocks, 'K'));
        }
        std::filesystem::remove(FilePath(name));
        box->Stop();
    }
}

TEST_F(UploadTest, ProgramAllGetsItsSwappedCopyFromTheNewerLoaders)
{
    for (BoxLoader loader : {BoxLoader::V3, BoxLoader::Old}) {
        SCOPED_TRACE(support::BoxLoaderName(loader));
        BoxConfig config;
        config.loader = loader;
        // The V3 loader is in the loop but V4 is not; V4's copy is checked in the next test.
        config.flash[Region(loader, 0x7FFFFFFF)] = {1, 2, 3, 4, 5};
        StartUpload(KIND_PROGRAM_ALL, config);
        ExpectMessage("Data Upload Complete", 0, [&] { box->WaitStage(support::BoxStage::Done, 5000); }, 30000);
        ExpectIdle();
        std::string name = DatedName("Flash");
        std::string copy = name.substr(0, name.size() - 3) + "hex";
        EXPECT_EQ(ReadAll(FilePath(name)), Bytes({1, 2, 3, 4, 5}));
        if (loader == BoxLoader::Old) {
            EXPECT_FALSE(std::filesystem::exists(FilePath(copy)));
        } else {
            // Byte pairs are swapped: 1,2 becomes 2,1 and 3,4 becomes 4,3. The odd last byte 5
            // stays where it is.
            EXPECT_EQ(ReadAll(FilePath(copy)), Bytes({2, 1, 4, 3, 5}));
            std::filesystem::remove(FilePath(copy));
        }
        std::filesystem::remove(FilePath(name));
        box->Stop();
    }
}

TEST_F(UploadTest, TheSwappedCopyIsMadeInAnyFolderOrNotAtAll)
{
    // Working folders of about 245, 300 and 1000 characters; then one where a folder holds the copy's name.
    struct Case {
        std::size_t folderLength;
        bool copyNameTaken;
    };
    const Case cases[] = {{245, false}, {300, false}, {1000, false}, {40, true}};
    const std::string name = DatedName("Flash");
    const std::string copy = name.substr(0, name.size() - 3) + "hex";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderLength);
        std::filesystem::path folder = std::filesystem::path(app.dir.Path()) / ("c" + std::to_string(c.folderLength));
        // Components of up to 200 'd's are appended. The -1 leaves room for the separator, so the
        // last component brings the path to exactly folderLength. A base path already longer than
        // that gets nothing added.
        while (folder.string().size() < c.folderLength)
            folder /= std::string(std::min<std::size_t>(200, c.folderLength - folder.string().size() - 1), 'd');
        std::filesystem::create_directories(folder);
        // The program writes its upload files into the process's current directory, so changing it
        // moves where they land.
        std::filesystem::current_path(folder);
        if (c.copyNameTaken)
            std::filesystem::create_directory(folder / copy);
        BoxConfig config;
        config.loader = BoxLoader::V4;
        config.flash[0x7FFFFFFF] = {1, 2, 3, 4, 5};
        StartUpload(KIND_PROGRAM_ALL, config);
        if (c.copyNameTaken)
            ExpectMessage("File Open Error", MB_ICONERROR);
        ExpectMessage("Data Upload Complete", 0, [&] { box->WaitStage(support::BoxStage::Done, 5000); }, 30000);
        ExpectIdle();
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        if (c.copyNameTaken) {
            // The copy's name is listed in both cases: here it is the directory the test made, not
            // a file.
            EXPECT_EQ(names, std::set<std::string>({name, copy}));
            EXPECT_TRUE(std::filesystem::is_directory(folder / copy));
        } else {
            EXPECT_EQ(names, std::set<std::string>({name, copy}));
            EXPECT_EQ(ReadAll((folder / copy).string()), Bytes({2, 1, 4, 3, 5}));
        }
        EXPECT_EQ(ReadAll((folder / name).string()), Bytes({1, 2, 3, 4, 5}));
        // The working directory goes back before the folder's contents are removed; remove_all
        // also handles the copy's directory.
        std::filesystem::current_path(app.dir.Path());
        std::filesystem::remove_all(folder / name);
        std::filesystem::remove_all(folder / copy);
        box->Stop();
    }
}

TEST_F(UploadTest, RefusedBlocks)
{
    struct Case {
        const char* name;
        BoxLoader loader;
        bool wrongSum; // else the box rejects the PC's sum
        const char* message;
        Bytes answers;
    };
    const Case cases[] = {
        {"3.0 bad sum", BoxLoader::V3, true, "CheckSum Error", {'K', 'N'}},
        {"4.0 bad sum", BoxLoader::V4, true, "CheckSum Error", {'N'}},
        {"old loader rejects", BoxLoader::Old, false, "Error Packet!!!", {'F'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxConfig config;
        config.loader = c.loader;
        config.flash[Region(c.loader, 0x1FFFFFFF)] = support::RandomBytes(8000, 5);
        // Index of the spoiled block. For 3.0, block 1 is spoiled, so block 0 is answered 'K' and
        // block 1 'N'. For 4.0, block 0 is spoiled, so its only answer is 'N'. For the old loader,
        // block 1's sum is refused after block 0's 'F'.
        int bad = c.answers.size() == 1 && c.wrongSum ? 0 : 1;
        if (c.wrongSum)
            config.wrongSums = {bad};
        else
            config.rejects = {bad};
        Bytes earlier = WriteEarlierBackup(DatedName("Boot"));
        StartUpload(KIND_BOOT_ONLY, config);
        // The program shows the error before the box finishes. Waiting for the box lets its
        // recorded answers settle before the link closes.
        ExpectMessage(c.message, MB_ICONERROR, [&] { box->WaitStage(support::BoxStage::Done, 5000); });
        ExpectIdle();
        support::BoxResult result = box->WaitDone();
        EXPECT_EQ(result.answers, c.answers);
        ExpectEarlierBackupKept(DatedName("Boot"), earlier);
        box->Stop();
    }
}

TEST_F(UploadTest, OldLoaderOddBlocksAndVerdicts)
{
    using support::BoxPart;
    using support::BoxPoint;
    // A verdict with a byte after it in its chunk is none: the time-out ends the upload. A block longer
    // than the reception buffer ends it at once.
    for (bool longBlock : {false, true}) {
        SCOPED_TRACE(longBlock ? "a block of 5000 bytes" : "a verdict with a byte after it");
        BoxConfig config;
        config.loader = BoxLoader::Old;
        config.flashSize = 8000;
        // The box gives up on its own after 2 s, so its session ends even when the program stops
        // answering.
        config.peerTimeoutMs = 2000;
        if (longBlock)
            config.oldBlockSize = 5000;
        else
            config.garbage = {{BoxPoint{BoxPart::Verdict, 0}, "x"}};
        StartUpload(KIND_BOOT_ONLY, config);
        if (!longBlock) {
            // The first block's sum has come back to the box, and its verdict has been read.
            ASSERT_TRUE(box->WaitReceived(3 + 1 + 3, 10000));
            ASSERT_TRUE(app.robot.WaitUntil(
                [&] {
                    Bytes sent = box->Sent();
                    return sent.size() >= 2 && sent[sent.size() - 2] == 'K' && sent.back() == 'x';
                },
                5000));
            // Only when the program has read everything can the clock jump be checked against a
            // verdict it has already rejected.
            ASSERT_TRUE(app.robot.WaitUntil([&] { return QueuedForProgram() == 0; }, 5000));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Moves the program's tick count past its 5000 ms time-out without real waiting.
            platform::testing::AdvanceTickCount(5001);
        }
        ExpectMessage(longBlock ? "Read Buffer Over" : "Time Out Error", MB_ICONERROR);
        ExpectIdle();
        // The program answered no block: the first verdict was not taken, and the overlong block
        // ended the upload at once.
        EXPECT_TRUE(box->Result().answers.empty());
        box->Stop();
    }
}

TEST_F(UploadTest, SilenceAfterTheHeaderEndsByTimeOut)
{
    BoxConfig config;
    config.loader = BoxLoader::V4;
    config.silentAt = support::BoxPoint{support::BoxPart::Go, -1};
    StartUpload(KIND_DATA_ONLY, config);
    ASSERT_TRUE(app.robot.WaitUntil([&] { return Status() == DatedName("Indata"); }));
    ASSERT_TRUE(app.robot.WaitUntil(
        [] { return static_cast<CVarnelDlg*>(AfxGetMainWnd())->m_serial.m_dwTimeout.load() == 5000; }));
    EXPECT_TRUE(std::filesystem::exists(PartialPath(DatedName("Indata"))));
    EXPECT_FALSE(std::filesystem::exists(FilePath(DatedName("Indata"))));
    // 4000 ms stays under the 5000 ms time-out, so no message may appear. 1001 ms more reaches
    // 5001 and the time-out fires.
    platform::testing::AdvanceTickCount(4000);
    ExpectNoMessage(200);
    platform::testing::AdvanceTickCount(1001);
    ExpectMessage("Time Out Error", MB_ICONERROR);
    ExpectIdle();
    // A timed-out upload removes its partial file and leaves no final file.
    EXPECT_FALSE(std::filesystem::exists(PartialPath(DatedName("Indata"))));
    EXPECT_FALSE(std::filesystem::exists(FilePath(DatedName("Indata"))));
}

TEST_F(UploadTest, AnEarlierBackupSurvivesEveryFailedUpload)
{
    // A second upload of the same kind on the same day, ended half-way.
    enum End { TimeOut, Abort, Disconnect, HungUp };
    struct Case {
        const char* name;
        BoxLoader loader;
        End end;
    };
    const Case cases[] = {
        {"3.0, the box falls silent", BoxLoader::V3, TimeOut},
        {"old loader, Abort", BoxLoader::Old, Abort},
        {"4.0, Disconnect", BoxLoader::V4, Disconnect},
        {"3.0, the line hung up", BoxLoader::V3, HungUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = DatedName("Program");
        Bytes earlier = WriteEarlierBackup(name);
        BoxConfig config;
        config.loader = c.loader;
        // 60000 bytes at a limited rate keeps the upload in progress long enough to end it
        // half-way.
        config.flashSize = 60000;
        config.rate = 20000;
        config.peerTimeoutMs = 1000;
        if (c.end == TimeOut)
            config.silentAt = support::BoxPoint{support::BoxPart::Block, 3};
        if (c.end == HungUp)
            config.hangUpAt = support::BoxPoint{support::BoxPart::Block, 3};
        // The box gets a line of its own, because hanging up would otherwise close the fixture's
        // line. "com1" is relinked to it.
        support::PtyPair line; // the box may hang it up
        support::DeviceFolder::Link("com1", line.SlavePath());
        box = std::make_unique<support::SimBox>(line, config);
        ChooseImage(Bytes(10, 1), "chosen.bin");
        Select(KIND_PROGRAM_ONLY, DIRECTION_UPLOAD);
        // Here the box starts before Connect, unlike in StartBox().
        box->Start();
        app.robot.Click(app.Item(ID_CONNECT));
        // Half-way: the partial file grows beside the earlier one.
        ASSERT_TRUE(app.robot.WaitUntil(
            [&] { return std::filesystem::exists(PartialPath(name)) && box->Sent().size() > 5000; }, 10000));
        // While the partial file grows, the earlier complete file of the same name is untouched.
        EXPECT_EQ(ReadAll(FilePath(name)), earlier);
        switch (c.end) {
        case TimeOut:
            // The box has stopped sending at block 3. The clock then jumps past the 5000 ms
            // time-out.
            ASSERT_TRUE(box->WaitStage(support::BoxStage::Done, 10000));
            platform::testing::AdvanceTickCount(5001);
            ExpectMessage("Time Out Error", MB_ICONERROR);
            break;
        case Abort: app.robot.Click(app.Item(ID_ABORT)); break;
        case Disconnect: app.robot.Click(app.Item(ID_DISCONNECT)); break;
        case HungUp: ExpectMessage(g_szLineLost, MB_ICONERROR); break;
        }
        ExpectIdle();
        ExpectEarlierBackupKept(name, earlier);
        box->Stop();
        // The box, built on this iteration's line, is released while that line still exists.
        // TearDown then finds no box.
        box.reset();
    }
}

TEST_F(UploadTest, UploadFileThatCannotBeCreated)
{
    // A directory under the upload file's name makes creating the file impossible for every loader
    // in the loop.
    std::filesystem::create_directory(FilePath(DatedName("Key")));
    for (BoxLoader loader : {BoxLoader::V3, BoxLoader::Old}) {
        SCOPED_TRACE(support::BoxLoaderName(loader));
        BoxConfig config;
        config.loader = loader;
        config.announce = loader == BoxLoader::Old ? 0x20 : 0x31;
        config.peerTimeoutMs = 1000;
        StartUpload(KIND_KEYDATA, config);
        ExpectMessage("File Open Error", MB_ICONERROR);
        ExpectIdle();
        EXPECT_EQ(OnDialog([](CVarnelDlg& dlg) { return std::string(dlg.m_szFilePath); }), "");
        support::BoxResult result = box->WaitDone(5000);
        // The program stopped before any block, so it sent no verdict and no sum.
        EXPECT_TRUE(result.answers.empty());
        EXPECT_TRUE(result.pcSums.empty());
        box->Stop();
    }
}

TEST_F(UploadTest, AFailedWriteNamesTheUploadFile)
{
    // The file may grow to 3000 bytes: the second block's write fails as on a full disk.
    const std::string name = DatedName("Program");
    BoxConfig config;
    config.loader = BoxLoader::V3;
    config.flashSize = 20000;
    config.rate = 20000;
    config.peerTimeoutMs = 1000;
    StartUpload(KIND_PROGRAM_ONLY, config);
    ASSERT_TRUE(app.robot.WaitUntil([&] { return std::filesystem::exists(PartialPath(name)); }, 10000));
    // The file-size limit is lowered only once the partial file exists, so the header is written
    // and a later block write fails.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 3000;
    // SIGXFSZ is ignored, so an oversized write returns an error instead of ending the process.
    void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto shown = app.robot.WaitMessageBox(10000);
    // The limit and handler are restored before any assertion, so a failure does not leave them in
    // place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
    ASSERT_TRUE(shown);
    // The message names the final file in the current directory, not the hidden partial file.
    const std::string path = (std::filesystem::current_path() / name).string();
    EXPECT_EQ(shown->text, "Disk full while accessing " + path + ".");
    EXPECT_EQ(shown->type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    app.robot.AnswerMessageBox(IDOK);
    ExpectIdle();
    // After the failed write, neither the partial file nor the final file remains.
    EXPECT_FALSE(std::filesystem::exists(PartialPath(name)));
    EXPECT_FALSE(std::filesystem::exists(FilePath(name)));
}

// The 3.0 loader's side played by the test on the raw line, for chunkings the box does not make.
class RawUploadTest : public UploadTest {
protected:
    // No simulated box is used: the test writes raw bytes on the line and reads the program's
    // replies itself.
    void SetUp() override
    {
        UploadTest::SetUp();
        ChooseImage(Bytes(10, 1), "chosen.bin");
        Select(KIND_BOOT_ONLY, DIRECTION_UPLOAD);
        app.robot.Click(app.Item(ID_CONNECT));
        ASSERT_TRUE(Connected());
        Send(Bytes{0x03, 0x04, 0x30});
        // The program's 12-byte upload request must start with 'C'.
        Bytes request = pty.ReadExactly(12);
        ASSERT_EQ(request[0], 'C');
    }

    // The header, once taken: the upload file exists under its partial name.
    void SendHeader(const Bytes& header, std::size_t split = 0)
    {
        // A split header goes out as two separate chunks, each read by the program before the next
        // is written.
        if (split)
            Send(Bytes(header.begin(), header.begin() + static_cast<long>(split)));
        Send(Bytes(header.begin() + static_cast<long>(split), header.end()));
        ASSERT_TRUE(app.robot.WaitUntil([&] { return std::filesystem::exists(PartialPath(DatedName("Boot"))); }));
    }

    // 0x1F is the region byte of the boot region used by these uploads.
    static Bytes Header(std::uint32_t size) { return UploadHeaderV3(size, 0x1F); }
    static Bytes Block(const Bytes& data) { return UploadBlockV3(data); }
};

TEST_F(RawUploadTest, HeaderSplitOverChunks)
{
    Bytes data = support::RandomBytes(100, 3);
    // The 12-byte header goes out as 5 bytes, then 7.
    SendHeader(Header(100), 5);
    Send(Bytes{'E'});
    // The go byte alone draws no reply within 100 ms. The 'K' comes only after the block and its
    // sum.
    EXPECT_TRUE(pty.Read(1, 100).empty());
    Send(Block(data));
    EXPECT_EQ(pty.ReadExactly(1), Bytes({'K'}));
    ExpectMessage("Data Upload Complete", 0);
    ExpectIdle();
    EXPECT_EQ(ReadAll(FilePath(DatedName("Boot"))), data);
}

TEST_F(RawUploadTest, GoBeforeTheHeaderStartsNoDataPhase)
{
    Bytes go = {'E'};
    Bytes block = Block(support::RandomBytes(100, 3));
    go.insert(go.end(), block.begin(), block.end());
    Send(go);
    // A go byte before any header is not a data phase: the block after it gets no answer and no
    // file is made.
    EXPECT_TRUE(pty.Read(1, 200).empty());
    EXPECT_FALSE(std::filesystem::exists(FilePath(DatedName("Boot"))));
    // 7001 ms passes the time-out in force while the program still waits for the header.
    platform::testing::AdvanceTickCount(7001);
    ExpectMessage("Time Out Error", MB_ICONERROR);
    ExpectIdle();
}

TEST_F(RawUploadTest, HeaderWithExtraBytesIsNotTaken)
{
    Bytes header = Header(100);
    // One byte more than a header in the same chunk means the header is not accepted.
    header.push_back('E');
    Send(header);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(FilePath(DatedName("Boot"))));
    platform::testing::AdvanceTickCount(7001);
    ExpectMessage("Time Out Error", MB_ICONERROR);
    ExpectIdle();
}

TEST_F(RawUploadTest, BlocksLeftInAChunkAreExaminedAtOnce)
{
    // 2048 + 10 bytes: the last block (10 bytes) arrives with the end of the first, in one chunk after
    // its 'K' is asked for; both are answered without a further chunk.
    Bytes data = support::RandomBytes(2058, 4);
    // The wire holds 2048 + 4 = 2052 bytes, then 10 + 4 = 14, for 2066 in all. The first chunk
    // carries 'E' and 1000 bytes. The second carries the remaining 1052 of block one and all 14 of
    // block two.
    Bytes wire = Block(Bytes(data.begin(), data.begin() + 2048));
    Bytes last = Block(Bytes(data.begin() + 2048, data.end()));
    wire.insert(wire.end(), last.begin(), last.end());
    SendHeader(Header(2058));
    Bytes go = {'E'};
    go.insert(go.end(), wire.begin(), wire.begin() + 1000);
    Send(go);
    Send(Bytes(wire.begin() + 1000, wire.end()));
    // Both blocks are answered from that second chunk alone.
    EXPECT_EQ(pty.ReadExactly(2), Bytes({'K', 'K'}));
    ExpectMessage("Data Upload Complete", 0);
    ExpectIdle();
    EXPECT_EQ(ReadAll(FilePath(DatedName("Boot"))), data);
}

} // namespace
