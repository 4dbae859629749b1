// Uploads end to end: the box sends a flash region in chunks split anywhere, the program writes the file.
#include "transfer_fixture.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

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

std::string DatedName(const char* prefix) { return std::string(prefix) + "(" + g_today + ").dat"; }

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t Region(BoxLoader loader, std::uint32_t code)
{
    return loader == BoxLoader::Old ? support::kOldLoaderRegion : code;
}

class UploadTest : public TransferTest {
protected:
    std::string FilePath(const std::string& name) { return app.dir.Path() + "/" + name; }

    std::string Status() { return app.robot.Text(app.Item(IDC_STATIC_STATUS)); }

    // Starts an upload of `kind` from a box configured by `config`.
    void StartUpload(int kind, BoxConfig config)
    {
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
        std::size_t randomChunks;
    };
    const Case cases[] = {
        {BoxLoader::V3, 5000, 700},       // 2052, 2052 and 908 bytes on the wire, in pieces of up to 700
        {BoxLoader::V4, 4096, 1500},      // two whole blocks; pieces across block ends
        {BoxLoader::Old, 6000, 900},      // three blocks, length bytes split too
        {BoxLoader::V3, 2000, 3000},      // one short block together with the go byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(support::BoxLoaderName(c.loader)) + " " + std::to_string(c.size));
        BoxConfig config;
        config.loader = c.loader;
        config.flash[Region(c.loader, 0x1FFFFFFF)] = support::RandomBytes(c.size, 11);
        config.randomChunks = c.randomChunks;
        config.gapMs = 2;
        config.oldBlockSize = 2048;
        StartUpload(KIND_BOOT_ONLY, config);
        ExpectMessage("Data Upload Complete", 0, [&] { box->WaitStage(support::BoxStage::Done, 5000); });
        ExpectIdle();
        support::BoxResult result = box->WaitDone();
        EXPECT_TRUE(result.ok) << result.summary;
        std::string name = DatedName("Boot");
        EXPECT_EQ(Status(), name);
        EXPECT_EQ(ReadAll(FilePath(name)), result.image);
        EXPECT_EQ(result.image.size(), c.size);
        EXPECT_FALSE(std::filesystem::exists(FilePath(name.substr(0, name.size() - 3) + "hex")));
        EXPECT_EQ(OnDialog([](CVarnelDlg& dlg) { return std::string(dlg.m_szFilePath); }), "");
        if (c.loader == BoxLoader::Old) {
            EXPECT_EQ(app.robot.Range(app.Item(IDC_PROGRESS)), std::make_pair(0, 100));
            EXPECT_EQ(result.answers, Bytes({'F', 'F', 'F'}));
        } else {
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
        config.flash[Region(loader, 0x7FFFFFFF)] = {1, 2, 3, 4, 5};
        StartUpload(KIND_PROGRAM_ALL, config);
        ExpectMessage("Data Upload Complete", 0, [&] { box->WaitStage(support::BoxStage::Done, 5000); });
        ExpectIdle();
        std::string name = DatedName("Flash");
        std::string copy = name.substr(0, name.size() - 3) + "hex";
        EXPECT_EQ(ReadAll(FilePath(name)), Bytes({1, 2, 3, 4, 5}));
        if (loader == BoxLoader::Old) {
            EXPECT_FALSE(std::filesystem::exists(FilePath(copy)));
        } else {
            EXPECT_EQ(ReadAll(FilePath(copy)), Bytes({2, 1, 4, 3, 5}));
            std::filesystem::remove(FilePath(copy));
        }
        std::filesystem::remove(FilePath(name));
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
        std::size_t fileSize;
    };
    const Case cases[] = {
        {"3.0 bad sum", BoxLoader::V3, true, "CheckSum Error", {'K', 'N'}, 2048},
        {"4.0 bad sum", BoxLoader::V4, true, "CheckSum Error", {'N'}, 0},
        {"old loader rejects", BoxLoader::Old, false, "Error Packet!!!", {'F'}, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxConfig config;
        config.loader = c.loader;
        config.flash[Region(c.loader, 0x1FFFFFFF)] = support::RandomBytes(8000, 5);
        int bad = c.answers.size() == 1 && c.wrongSum ? 0 : 1;
        if (c.wrongSum)
            config.wrongSums = {bad};
        else
            config.rejects = {bad};
        StartUpload(KIND_BOOT_ONLY, config);
        ExpectMessage(c.message, MB_ICONERROR, [&] { box->WaitStage(support::BoxStage::Done, 5000); });
        ExpectIdle();
        support::BoxResult result = box->WaitDone();
        EXPECT_EQ(result.answers, c.answers);
        Bytes file = ReadAll(FilePath(DatedName("Boot")));
        Bytes flash = support::RandomBytes(8000, 5);
        // The file keeps exactly the blocks before the bad one (the old loader's rejected block included).
        EXPECT_EQ(file, Bytes(flash.begin(), flash.begin() + static_cast<long>(c.fileSize)));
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
            ASSERT_TRUE(app.robot.WaitUntil([&] { return QueuedForProgram() == 0; }, 5000));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            platform::testing::AdvanceTickCount(5001);
        }
        ExpectMessage(longBlock ? "Read Buffer Over" : "Time Out Error", MB_ICONERROR);
        ExpectIdle();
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
    EXPECT_TRUE(std::filesystem::exists(FilePath(DatedName("Indata"))));
    platform::testing::AdvanceTickCount(4000);
    ExpectNoMessage(200);
    platform::testing::AdvanceTickCount(1001);
    ExpectMessage("Time Out Error", MB_ICONERROR);
    ExpectIdle();
}

TEST_F(UploadTest, UploadFileThatCannotBeCreated)
{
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
        EXPECT_TRUE(result.answers.empty());
        EXPECT_TRUE(result.pcSums.empty());
        box->Stop();
    }
}

// The 3.0 loader's side played by the test on the raw line, for chunkings the box does not make.
class RawUploadTest : public UploadTest {
protected:
    void SetUp() override
    {
        UploadTest::SetUp();
        ChooseImage(Bytes(10, 1), "chosen.bin");
        Select(KIND_BOOT_ONLY, DIRECTION_UPLOAD);
        app.robot.Click(app.Item(ID_CONNECT));
        ASSERT_TRUE(Connected());
        Send(Bytes{0x03, 0x04, 0x30});
        Bytes request = pty.ReadExactly(12);
        ASSERT_EQ(request[0], 'C');
    }

    void Send(const Bytes& bytes)
    {
        pty.Write(bytes.data(), bytes.size());
        for (int i = 0; i < 500 && QueuedForProgram() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The header, once taken: the upload file exists.
    void SendHeader(const Bytes& header, std::size_t split = 0)
    {
        if (split)
            Send(Bytes(header.begin(), header.begin() + static_cast<long>(split)));
        Send(Bytes(header.begin() + static_cast<long>(split), header.end()));
        ASSERT_TRUE(app.robot.WaitUntil([&] { return std::filesystem::exists(FilePath(DatedName("Boot"))); }));
    }

    static Bytes Header(std::uint32_t size)
    {
        return {'C', 'U', 0x1F, 0xFF, 0xFF, 0xFF, BYTE(size >> 24), BYTE(size >> 16), BYTE(size >> 8), BYTE(size), 0, 0};
    }

    static Bytes Block(const Bytes& data)
    {
        std::uint32_t sum = 0;
        for (BYTE b : data)
            sum += b;
        Bytes block = data;
        block.insert(block.end(), {BYTE(sum >> 24), BYTE(sum >> 16), BYTE(sum >> 8), BYTE(sum)});
        return block;
    }
};

TEST_F(RawUploadTest, HeaderSplitOverChunks)
{
    Bytes data = support::RandomBytes(100, 3);
    SendHeader(Header(100), 5);
    Send({'E'});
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
    EXPECT_TRUE(pty.Read(1, 200).empty());
    EXPECT_FALSE(std::filesystem::exists(FilePath(DatedName("Boot"))));
    platform::testing::AdvanceTickCount(7001);
    ExpectMessage("Time Out Error", MB_ICONERROR);
    ExpectIdle();
}

TEST_F(RawUploadTest, HeaderWithExtraBytesIsNotTaken)
{
    Bytes header = Header(100);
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
    Bytes wire = Block(Bytes(data.begin(), data.begin() + 2048));
    Bytes last = Block(Bytes(data.begin() + 2048, data.end()));
    wire.insert(wire.end(), last.begin(), last.end());
    SendHeader(Header(2058));
    Bytes go = {'E'};
    go.insert(go.end(), wire.begin(), wire.begin() + 1000);
    Send(go);
    Send(Bytes(wire.begin() + 1000, wire.end()));
    EXPECT_EQ(pty.ReadExactly(2), Bytes({'K', 'K'}));
    ExpectMessage("Data Upload Complete", 0);
    ExpectIdle();
    EXPECT_EQ(ReadAll(FilePath(DatedName("Boot"))), data);
}

} // namespace
