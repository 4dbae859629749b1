// Downloads end to end: the program driven as a user would, the simulated box on the line.
#include "engine/datakinds.h"
#include "engine/task.h"
#include "transfer_fixture.h"

#include <filesystem>

namespace {

using support::BoxConfig;
using support::BoxLoader;
using support::Bytes;

Bytes Header(const Bytes& image, BoxLoader loader)
{
    switch (loader) {
    case BoxLoader::Old: return Bytes(image.end() - 4, image.end());
    case BoxLoader::V3: return Bytes(image.begin() + 164, image.begin() + 168);
    default: return Bytes(image.begin() + 164, image.begin() + 169);
    }
}

// The whole request as the box must receive it.
Bytes Request(const Bytes& image, BoxLoader loader, BYTE keep, BYTE baud)
{
    const std::uint32_t size = static_cast<std::uint32_t>(image.size());
    Bytes request = {'C', loader == BoxLoader::Old && size == 16384 ? BYTE('I') : BYTE('D')};
    Bytes header = Header(image, loader);
    request.insert(request.end(), header.begin(), header.end());
    if (loader == BoxLoader::Old)
        request.insert(request.end(), {BYTE(size), BYTE(size >> 8), BYTE(size >> 16)});
    else
        request.insert(request.end(), {BYTE(size >> 24), BYTE(size >> 16), BYTE(size >> 8), BYTE(size)});
    request.insert(request.end(), {keep, baud});
    return request;
}


TEST(TickElapsed, EqualDoesNotElapseAndAWrapIsNoTime)
{
    EXPECT_FALSE(TickElapsed(1000 + 7000, 1000, 7000));
    EXPECT_TRUE(TickElapsed(1000 + 7001, 1000, 7000));
    EXPECT_FALSE(TickElapsed(5, 0xFFFFFFF0u, 7000)); // 21 ms across the wrap
    EXPECT_TRUE(TickElapsed(7000, 0xFFFFFFF0u, 7000));
}

TEST_F(TransferTest, DownloadOfEachGeneration)
{
    struct Case {
        BoxLoader loader;
        std::size_t size;
        int blocks;
        int lastPosition; // the last position below 95 percent
    };
    const Case cases[] = {
        {BoxLoader::V3, 5000, 3, 2},
        {BoxLoader::V4, 20480, 10, 9},
        {BoxLoader::Old, 10241, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(support::BoxLoaderName(c.loader));
        Bytes image = ProgramImage(c.size, c.loader);
        ChooseImage(image);
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD, 3);
        StartBox(Box(c.loader));

        if (c.loader == BoxLoader::Old) {
            // The result follows the box's ready answer to the last block at once.
            auto shown = app.robot.WaitMessageBox(10000);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->text, "Upgrade Complete");
        } else {
            ASSERT_TRUE(ResultPending());
            ExpectNoMessage(300); // the result waits 15 s after the box's answer
        }
        EXPECT_EQ(app.robot.Range(app.Item(IDC_PROGRESS)), std::make_pair(0, c.blocks));
        EXPECT_EQ(app.robot.Position(app.Item(IDC_PROGRESS)), c.lastPosition);
        EXPECT_TRUE(app.robot.Visible(app.Item(IDC_STATIC_FLASH_WRITE)));
        EXPECT_FALSE(app.robot.Enabled(app.Item(ID_ABORT)));
        ExpectTransferControls();
        if (c.loader == BoxLoader::Old) {
            app.robot.AnswerMessageBox(IDOK);
        } else {
            platform::testing::AdvanceTickCount(15001);
            ExpectMessage("Upgrade Complete", 0);
        }
        ExpectIdle();

        support::BoxResult result = box->WaitDone();
        EXPECT_TRUE(result.ok) << result.summary;
        EXPECT_EQ(result.request, Request(image, c.loader, 1, 3));
        EXPECT_EQ(result.image, image);
        EXPECT_EQ(result.blocks, c.blocks);
        box->Stop();
    }
}

TEST_F(TransferTest, SingleBlockAndEmptyImages)
{
    // One block: the bar does not move; an empty image: no block, the box's answer ends it.
    struct Case {
        int kind;
        Bytes image;
    };
    Bytes small(700, 0xFF);
    const Case cases[] = {{KIND_BRINDOCK, small}, {KIND_VODOV, {}}};
    for (const Case& c : cases) {
        ChooseImage(c.image);
        Select(c.kind, DIRECTION_DOWNLOAD);
        OnDialog([](CVarnelDlg& dlg) { dlg.OnClearChannelList(); });
        StartBox(Box(BoxLoader::V3));
        ASSERT_TRUE(ResultPending());
        EXPECT_EQ(app.robot.Position(app.Item(IDC_PROGRESS)), 0);
        EXPECT_EQ(app.robot.Visible(app.Item(IDC_STATIC_FLASH_WRITE)), !c.image.empty());
        platform::testing::AdvanceTickCount(15001);
        ExpectMessage("Upgrade Complete", 0);
        ExpectIdle();
        support::BoxResult result = box->WaitDone();
        EXPECT_EQ(result.image, c.image);
        EXPECT_EQ(result.keep, 0);
        EXPECT_EQ(result.header, Bytes({c.kind == KIND_BRINDOCK ? BYTE(0xFE) : BYTE(0x80), 0, 0, 0}));
        box->Stop();
    }
}

TEST_F(TransferTest, AnEmptyImageIsAnsweredRightAfterTheGo)
{
    // No block goes out: the box's answer may follow its go at once, even in the same chunk.
    struct Case {
        const char* name;
        std::string withTheGo; // sent in the go's chunk, after the 'E'
        std::string answer;
        const char* message;
    };
    const Case cases[] = {
        {"F at once", "", "F", "Upgrade Complete"},
        {"N at once", "", "N", "Upgrade Error"},
        {"F in the go's chunk", "F", "\r\nN", "Upgrade Complete"},
        {"N in the go's chunk", "N", "\r\nF", "Upgrade Error"},
        {"a line, then F in the go's chunk", "ok\r\nF", "\r\n", "Upgrade Complete"},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ChooseImage({});
            Select(KIND_VODOV, DIRECTION_DOWNLOAD);
            BoxConfig config = Box(BoxLoader::V3);
            config.flashWriteMs = 0;
            config.finalChunks = std::vector<std::string>{c.answer};
            if (!c.withTheGo.empty())
                config.garbage = {{support::BoxPoint{support::BoxPart::Answer, 0}, c.withTheGo}};
            StartBox(config);
            ASSERT_TRUE(ResultPending());
            platform::testing::AdvanceTickCount(15001);
            ExpectMessage(c.message, c.message == std::string("Upgrade Complete") ? 0 : MB_ICONERROR);
            ExpectIdle();
            EXPECT_TRUE(box->WaitDone().image.empty());
            box->Stop();
        }
    }
}

TEST_F(TransferTest, ImageRefusedBeforeTheRequest)
{
    struct Case {
        const char* name;
        BoxLoader loader;
        int kind;
        std::optional<Bytes> image; // none: no file chosen
        const char* message;
        Bytes boxReceived;
    };
    Bytes notProgram = ProgramImage(4096, BoxLoader::V3);
    notProgram[164] = 0x51;
    const Case cases[] = {
        {"no file", BoxLoader::V3, KIND_PROGRAM_ONLY, std::nullopt, "File Open Error", {}},
        {"no file, old loader", BoxLoader::Old, KIND_PROGRAM_ONLY, std::nullopt, "File Open Error", {'C'}},
        {"wrong for its kind", BoxLoader::V3, KIND_PROGRAM_ONLY, notProgram, "File is incorrect", {}},
        {"program all", BoxLoader::V4, KIND_PROGRAM_ALL, ProgramImage(131072, BoxLoader::V4), "File is incorrect", {}},
        {"old loader data", BoxLoader::Old, KIND_DATA_ONLY, Bytes(131072, 1), "File is incorrect", {'C', 'D'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.image)
            ChooseImage(*c.image);
        else
            OnDialog([](CVarnelDlg& dlg) { dlg.m_szFilePath[0] = 0; });
        Select(c.kind, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(c.loader);
        config.peerTimeoutMs = 500;
        StartBox(config);
        // What the box has been sent reaches it before the link closes (a close drops what is unsent).
        auto shown = app.robot.WaitMessageBox(10000);
        ASSERT_TRUE(shown);
        box->WaitReceived(c.boxReceived.size(), 10000);
        box->WaitReceived(c.boxReceived.size() + 1, 300); // and nothing more
        EXPECT_EQ(box->Received(), c.boxReceived);
        EXPECT_EQ(shown->text, c.message);
        EXPECT_EQ(shown->type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        app.robot.AnswerMessageBox(IDOK);
        ExpectIdle();
        box->Stop();
    }
}

TEST_F(TransferTest, AnImageTooLongForTheRequestIsRefused)
{
    // 4 GiB and 30000 bytes (a sparse file): its low 32 bits would announce 30000 bytes.
    std::string path = ChooseImage({}, "huge.bin");
    std::filesystem::resize_file(path, (1ull << 32) + 30000);
    Select(KIND_BRINDOCK, DIRECTION_DOWNLOAD);
    BoxConfig config = Box(BoxLoader::V3);
    config.peerTimeoutMs = 500;
    StartBox(config);
    ExpectMessage("File is incorrect", MB_ICONERROR);
    ExpectIdle();
    EXPECT_TRUE(box->Received().empty());
}

TEST_F(TransferTest, OldLoaderSumMismatchRefusesTheBlock)
{
    ChooseImage(ProgramImage(10000, BoxLoader::Old));
    Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
    BoxConfig config = Box(BoxLoader::Old);
    config.wrongSums = {1};
    StartBox(config);
    // The link is closed before the message shows; the 'N' has gone out before.
    ExpectMessage("CheckSum Error.", MB_ICONERROR, [&] { EXPECT_FALSE(Connected()); });
    ExpectIdle();
    support::BoxResult result = box->WaitDone();
    EXPECT_EQ(result.answers, Bytes({'K', 'N'})) << result.summary;
}

TEST_F(TransferTest, OldLoaderAnswersInOddChunks)
{
    using support::BoxPart;
    using support::BoxPoint;
    struct Case {
        const char* name;
        std::vector<std::pair<BoxPoint, std::vector<std::size_t>>> splits;
        std::vector<std::pair<BoxPoint, std::string>> before;
        std::vector<std::pair<BoxPoint, std::string>> garbage;
        bool completes; // else the sum is never judged, and the time-out ends the download
    };
    const Case cases[] = {
        {"a sum in two chunks", {{{BoxPart::Sum, 1}, {1}}}, {}, {}, true},
        {"console text before the ready F", {{{BoxPart::Ready, 0}, {4}}}, {{{BoxPart::Ready, 0}, "ok\r\n"}}, {}, true},
        {"a sum of four bytes", {}, {}, {{{BoxPart::Sum, 1}, "\x01"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = ProgramImage(10000, BoxLoader::Old);
        ChooseImage(image);
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(BoxLoader::Old);
        config.splits = c.splits;
        config.before = c.before;
        config.garbage = c.garbage;
        config.peerTimeoutMs = 2000;
        StartBox(config);
        if (c.completes) {
            ExpectMessage("Upgrade Complete", 0);
            ExpectIdle();
            support::BoxResult result = box->WaitDone();
            EXPECT_TRUE(result.ok) << result.summary;
            EXPECT_EQ(result.image, image);
        } else {
            // The second block's sum and its extra byte have been read: the answer waits in vain.
            ASSERT_TRUE(box->WaitReceived(11 + 2 * (3 + 2048) + 1, 10000));
            ASSERT_TRUE(app.robot.WaitUntil([&] { return QueuedForProgram() == 0; }, 5000));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(box->Received().size(), 11u + 2 * (3 + 2048) + 1) << "the sum was judged";
            platform::testing::AdvanceTickCount(60001);
            ExpectMessage("Time Out Error", MB_ICONERROR);
            ExpectIdle();
        }
        box->Stop();
    }
}

TEST_F(TransferTest, AbortAndDisconnectInTheBlocks)
{
    for (bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "Abort" : "Disconnect");
        for (BoxLoader loader : {BoxLoader::V3, BoxLoader::Old}) {
            SCOPED_TRACE(support::BoxLoaderName(loader));
            ChooseImage(ProgramImage(40000, loader));
            Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
            BoxConfig config = Box(loader);
            config.rate = 20000;
            config.peerTimeoutMs = 1000;
            StartBox(config);
            ASSERT_TRUE(box->WaitReceived(6000, 10000));
            EXPECT_TRUE(app.robot.Enabled(app.Item(ID_ABORT)));
            ExpectTransferControls();
            app.robot.Click(app.Item(abort ? ID_ABORT : ID_DISCONNECT));
            ExpectIdle();
            ExpectNoMessage(100);
            support::BoxResult result = box->WaitDone(5000);
            EXPECT_FALSE(result.ok);
            EXPECT_LT(result.image.size(), 40000u);
            box->Stop();
        }
    }
}

TEST_F(TransferTest, SilentBoxEndsTheBlocksByTimeOut)
{
    struct Case {
        const char* name;
        BoxLoader loader;
        support::BoxPoint silentAt;
        DWORD limit;
        std::size_t received; // what the box has received when it falls silent
    };
    // 3.0: the box stops its progress bytes while the blocks go on; old: it stops answering, 7000 ms
    // before its first sum, 60000 ms after a confirmed one.
    const Case cases[] = {
        {"3.0 during the blocks", BoxLoader::V3, {support::BoxPart::Progress, 1}, 7000, 12 + 2 * 2052},
        {"old before the first sum", BoxLoader::Old, {support::BoxPart::Sum, 0}, 7000, 11 + 2051},
        {"old after a confirmed block", BoxLoader::Old, {support::BoxPart::Sum, 1}, 60000, 11 + 2051 + 1 + 2051},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool old = c.loader == BoxLoader::Old;
        ChooseImage(ProgramImage(20000, c.loader));
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(c.loader);
        config.silentAt = c.silentAt;
        config.rate = old ? 0 : 8000;
        StartBox(config);
        ASSERT_TRUE(box->WaitReceived(c.received, 10000));
        if (old) {
            // The task starts the time of its wait for the sum just after the block's progress shows: the
            // time moves on only once the progress is there, and a moment later.
            const HWND progress = app.Item(IDC_PROGRESS);
            int nPosition = -1;
            ASSERT_TRUE(app.robot.WaitUntil(
                [&] { return (nPosition = app.robot.Position(progress)) == c.silentAt.index + 1; }, 10000))
                << "the progress stands at " << nPosition << "; boxes shown: " << ShownBoxes();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            platform::testing::AdvanceTickCount(c.limit - 1000);
            ExpectNoMessage(200);
            EXPECT_TRUE(Connected());
            platform::testing::AdvanceTickCount(1001);
        } else {
            platform::testing::AdvanceTickCount(c.limit + 1);
        }
        ExpectMessage("Time Out Error", MB_ICONERROR);
        ExpectIdle();
        EXPECT_LT(box->Received().size(), 20000u);
        box->Stop();
    }
}

TEST_F(TransferTest, FinalAnswers)
{
    struct Case {
        const char* name;
        std::vector<std::string> finalChunks;
        const char* message;
        int flashWriteMs = 50;
    };
    // After the last block, an 'F' ("written") or 'N' ("not written") that stands alone: first after the
    // block or after a byte that is not a letter or digit, and followed by a byte that is not printable text
    // or by nothing. The first decides. Capital letters in the box's words are not its answer.
    const std::string hello = "\x03\x04\x40";
    const Case cases[] = {
        {"F after a line", {"..\r\nF"}, "Upgrade Complete"},
        {"F at once after the last block", {"F"}, "Upgrade Complete", 0},
        {"N and its line end", {"N\r\n"}, "Upgrade Error"},
        {"N at once after the last block", {"N"}, "Upgrade Error", 0},
        {"first answer counts", {"N\r\n", "F\r\n"}, "Upgrade Error"},
        {"first answer counts, in one chunk", {"F\r\nN\r\n"}, "Upgrade Complete"},
        {"F before the next hello", {"ok\r\nF" + hello + hello}, "Upgrade Complete"},
        {"text with F, then N", {"Flash written OK\r\n", "N"}, "Upgrade Error"},
        {"text with N, then F", {"Writing NOR sectors\r\n", "F"}, "Upgrade Complete"},
        {"text with N, and F in its chunk", {"Writing NOR sectors\r\nF"}, "Upgrade Complete"},
        {"text, then F", {"DONE\r\n", "F"}, "Upgrade Complete"},
        {"text, and N in its chunk", {"DONE\r\nN"}, "Upgrade Error"},
        {"text with F, and N in its chunk", {"Flash written OK\r\nN"}, "Upgrade Error"},
        {"N on a line of the console text", {"flash\r\n", "ok\r\nN\r\n"}, "Upgrade Error"},
        {"N after a byte that is not text", {"ok\x07N"}, "Upgrade Error"},
        {"F after dots", {"Writing..F"}, "Upgrade Complete"},
        {"F after a space, cut before it", {"ok ", "F\r\n"}, "Upgrade Complete"},
        {"F at the end of a word", {"Power OF", "F\r\n"}, "Time Out Error"},
        {"F after a digit", {"98F\r\n"}, "Time Out Error"},
        {"F with more after it", {"F."}, "Time Out Error"},
        {"F, then its line goes on in the next chunk", {"F", "lash\r\n"}, "Time Out Error"},
        {"N then F: one word", {"N", "F"}, "Time Out Error"},
        {"no answer", {"..."}, "Time Out Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool timeOut = std::string(c.message) == "Time Out Error";
        ChooseImage(ProgramImage(3000, BoxLoader::V4));
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(BoxLoader::V4);
        config.finalChunks = c.finalChunks;
        config.flashWriteMs = c.flashWriteMs;
        StartBox(config);
        ASSERT_TRUE(ResultPending());
        const DWORD advance = timeOut ? 300001 : 15001;
        platform::testing::AdvanceTickCount(advance - 3001);
        ExpectNoMessage(200);
        platform::testing::AdvanceTickCount(3001);
        ExpectMessage(c.message, c.message == std::string("Upgrade Complete") ? 0 : MB_ICONERROR);
        ExpectIdle();
        box->Stop();
    }
}

// A box that prints after the last block and never answers ends by the time-out, 300 s after the last block,
// as a silent one does: its lines begin with capitals, each cut right after its first letter, and an 'e'
// begins a word, but no answer stands and no report comes.
TEST_F(TransferTest, TextAfterTheLastBlockNeverHoldsTheTimeOutOff)
{
    ASSERT_NO_FATAL_FAILURE(AwaitAnswerAfterTheBlocks());
    for (const std::string line : {"\r\nFlash 25%", "\r\nNAND 50%", "\r\nerasing 75%"}) {
        SCOPED_TRACE(line.substr(2));
        platform::testing::AdvanceTickCount(90000);
        Send(line.substr(0, 3));
        Send(line.substr(3));
        ExpectNoMessage(100);
        ASSERT_TRUE(Connected());
    }
    platform::testing::AdvanceTickCount(300000 - 3 * 90000 + 1);
    ExpectMessage("Time Out Error", MB_ICONERROR);
    ExpectIdle();
}

// An answer that stands when the time-out runs out shows its result when its hold ends, not "Time Out Error".
TEST_F(TransferTest, AnAnswerThatStandsAtTheTimeOutShowsItsResult)
{
    ASSERT_NO_FATAL_FAILURE(AwaitAnswerAfterTheBlocks());
    platform::testing::AdvanceTickCount(295000);
    Send("ok F");
    platform::testing::AdvanceTickCount(6000);
    ExpectNoMessage(200);
    platform::testing::AdvanceTickCount(15001);
    ExpectMessage("Upgrade Complete", 0);
    ExpectIdle();
}

TEST_F(TransferTest, FlashWriteErrorThenTheResult)
{
    ChooseImage(ProgramImage(3000, BoxLoader::V3));
    Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
    BoxConfig config = Box(BoxLoader::V3);
    config.finalChunks = std::vector<std::string>{"e", "F"};
    StartBox(config);
    ExpectMessage("Flash Write Error", MB_ICONERROR);
    EXPECT_TRUE(Connected());
    ASSERT_TRUE(ResultPending());
    platform::testing::AdvanceTickCount(15001);
    ExpectMessage("Upgrade Complete", 0);
    ExpectIdle();
}

TEST_F(TransferTest, RefusalsOfTheBox)
{
    struct Case {
        const char* name;
        std::string refusal;
        bool ends;
        const char* message;
    };
    const Case cases[] = {
        {"reason", "miss3 rev B", true, "Version mismatch \nDifferent Chip Version\n rev B"},
        {"no reason for 9", "miss9 rev B", true, "Version mismatch \n rev B"},
        {"no miss", "model X", true, "Version mismatch \nmodel X"},
        {"miss alone", "miss", true, "Version mismatch \n"},
        {"240 bytes", std::string(239, 'z'), false, nullptr},
        {"unfinished", "miss2 part", false, "version mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseImage(ProgramImage(3000, BoxLoader::V3));
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(BoxLoader::V3);
        config.refusal = c.refusal;
        config.refusalEnds = c.ends;
        StartBox(config);
        ASSERT_TRUE(BoxDoneAndRead());
        if (!c.ends && c.refusal.size() < 239) {
            // Unfinished: the time-out ends it, with the refusal's own text.
            ExpectNoMessage(100);
            platform::testing::AdvanceTickCount(7001);
        }
        ExpectMessage(c.message ? c.message : "Version mismatch \n" + std::string(239, 'z'), MB_ICONERROR);
        ExpectIdle();
        box->Stop();
    }
}

TEST_F(TransferTest, ExitWhenDoneClosesTheProgramAfterTheResult)
{
    ChooseImage(ProgramImage(3000, BoxLoader::V3));
    Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
    StartBox(Box(BoxLoader::V3));
    OnDialog([](CVarnelDlg& dlg) { dlg.m_serial.m_bExitWhenDone = TRUE; });
    ASSERT_TRUE(ResultPending());
    platform::testing::AdvanceTickCount(15001);
    ExpectMessage("Upgrade Complete", 0);
    EXPECT_TRUE(app.WaitExit(5000));
}

TEST_F(TransferTest, DownloadAcrossATickCountWrap)
{
    ChooseImage(ProgramImage(30000, BoxLoader::V3));
    Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
    BoxConfig config = Box(BoxLoader::V3);
    config.rate = 40000;
    platform::testing::SetTickCount(0xFFFFFFFFu - 300);
    StartBox(config);
    ASSERT_TRUE(ResultPending());
    EXPECT_LT(GetTickCount(), 100000u); // the count has wrapped meanwhile
    ExpectNoMessage(100);
    platform::testing::AdvanceTickCount(15001);
    ExpectMessage("Upgrade Complete", 0);
    ExpectIdle();
    EXPECT_TRUE(box->WaitDone().ok);
}

} // namespace
