// How transfers end when the box or the line misbehaves: the result reported is what happened, and nothing
// goes on behind a result that has been shown.
#include "engine/datakinds.h"
#include "engine/task.h"
#include "platform/testing.h"
#include "transfer_fixture.h"

#include <algorithm>
#include <filesystem>

namespace {

using support::BoxConfig;
using support::BoxLoader;
using support::BoxPart;
using support::BoxPoint;
using support::Bytes;

class TransferEndTest : public TransferTest {
protected:
    void TearDown() override
    {
        if (box)
            box->Stop(); // before the line it plays on goes
        platform::testing::ClearInjectedFailures();
    }

    std::size_t BoxesShown() { return app.robot.ShownMessageBoxes().size(); }

    // No further message box shows within `ms`; the one shown last may still be open.
    void ExpectNoNewBox(std::size_t shown, int ms)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until && BoxesShown() == shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto boxes = app.robot.ShownMessageBoxes();
        EXPECT_EQ(boxes.size(), shown) << "then \"" << boxes.back().text << "\"";
    }

    // A box on a line of its own, which it may hang up; Connect pressed.
    void StartBoxOnNewLine(BoxConfig config)
    {
        if (box)
            box->Stop();
        box.reset();
        line = std::make_unique<support::PtyPair>();
        support::DeviceFolder::Link("com1", line->SlavePath());
        box = std::make_unique<support::SimBox>(*line, std::move(config));
        box->Start();
        app.robot.Click(app.Item(ID_CONNECT));
    }

    std::unique_ptr<support::PtyPair> line;
};

TEST_F(TransferEndTest, WhatTheBoxPrintsDuringTheBlocksIsNoAnswer)
{
    // An 'F' printed while the blocks arrive, then the box's real answer: not written.
    for (BoxLoader loader : {BoxLoader::V3, BoxLoader::V4}) {
        SCOPED_TRACE(support::BoxLoaderName(loader));
        Bytes image = ProgramImage(20000, loader);
        ChooseImage(image);
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(loader);
        config.garbage = {{BoxPoint{BoxPart::Progress, 2}, "XXXF"}};
        config.finalChunks = std::vector<std::string>{"N"};
        StartBox(config);
        ASSERT_TRUE(ResultPending());
        platform::testing::AdvanceTickCount(15001);
        ExpectMessage("Upgrade Error", MB_ICONERROR);
        ExpectIdle();
        EXPECT_EQ(box->WaitDone().image, image);
        box->Stop();
    }
}

TEST_F(TransferEndTest, ABoxThatRestartsAfterItsTransferStartsNothing)
{
    // The box's last answer and its hello in one chunk, then a hello every 100 ms, also while the result
    // shows (5000 bytes: three blocks).
    for (BoxLoader loader : {BoxLoader::V3, BoxLoader::Old}) {
        SCOPED_TRACE(support::BoxLoaderName(loader));
        const Bytes hello = {0x03, 0x04, BYTE(loader == BoxLoader::Old ? 0x20 : 0x30)};
        const std::string helloText(hello.begin(), hello.end());
        ChooseImage(ProgramImage(5000, loader));
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(loader);
        config.restartHelloMs = 100;
        if (loader == BoxLoader::Old)
            config.garbage = {{BoxPoint{BoxPart::Ready, 2}, helloText}};
        else
            config.finalChunks = std::vector<std::string>{"F" + helloText};
        StartBox(config);
        ASSERT_TRUE(BoxDone());
        if (loader != BoxLoader::Old) {
            ASSERT_TRUE(ResultPending());
            platform::testing::AdvanceTickCount(15001);
        }
        auto shown = app.robot.WaitMessageBox(10000);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text, "Upgrade Complete");
        const std::size_t taken = box->Received().size();
        const std::size_t hellos = box->Sent().size();
        ASSERT_TRUE(app.robot.WaitUntil([&] { return box->Sent().size() >= hellos + 3 * hello.size(); }, 5000));
        platform::testing::AdvanceTickCount(7001);
        ExpectNoNewBox(BoxesShown(), 300);
        app.robot.AnswerMessageBox(IDOK);
        ExpectIdle();
        ASSERT_TRUE(app.robot.WaitUntil([&] { return box->Sent().size() >= hellos + 6 * hello.size(); }, 5000));
        EXPECT_EQ(box->Received().size(), taken) << "the program answered a hello after its transfer";
        EXPECT_TRUE(box->Result().ok) << box->Result().summary;
        box->Stop();
    }
}

TEST_F(TransferEndTest, HellosAndUnreadableAnswersDoNotHoldTheTimeOutOff)
{
    // The box's answer is lost (or cannot be read), then it restarts and says hello every 2 s of the
    // tick count: the transfer still ends when its limit has passed since the box last said something
    // that the task took.
    struct Case {
        const char* name;
        BoxLoader loader;
        int direction;
        DWORD limit;
    };
    const Case cases[] = {
        {"3.0 download, the final answer lost", BoxLoader::V3, DIRECTION_DOWNLOAD, 300000},
        {"4.0 download, the final answer lost", BoxLoader::V4, DIRECTION_DOWNLOAD, 300000},
        {"old upload, a stray byte before the verdict", BoxLoader::Old, DIRECTION_UPLOAD, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseImage(ProgramImage(3000, c.loader));
        Select(KIND_PROGRAM_ONLY, c.direction);
        BoxConfig config = Box(c.loader);
        config.restartHelloMs = 50;
        config.peerTimeoutMs = 500;
        if (c.direction == DIRECTION_DOWNLOAD) {
            config.finalChunks = std::vector<std::string>{};
        } else {
            config.flashSize = 5000;
            config.rejects = {1};
            config.before = {{BoxPoint{BoxPart::Verdict, 1}, "x"}};
        }
        StartBox(config);
        ASSERT_TRUE(BoxDone());
        if (c.direction == DIRECTION_DOWNLOAD) {
            ASSERT_TRUE(ResultPending());
        }
        const std::size_t shown = BoxesShown();
        // What passes in real time meanwhile must stay within the margin.
        const DWORD margin = std::min<DWORD>(5000, c.limit / 2);
        DWORD advanced = 0;
        for (int i = 0; i < 10 && advanced + 2000 < c.limit - margin; ++i) {
            const std::size_t sent = box->Sent().size();
            ASSERT_TRUE(app.robot.WaitUntil([&] { return box->Sent().size() >= sent + 3; }, 5000));
            WaitProgramRead();
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // read, and taken or not
            platform::testing::AdvanceTickCount(2000);
            advanced += 2000;
        }
        platform::testing::AdvanceTickCount(c.limit - margin - advanced);
        ExpectNoNewBox(shown, 200);
        EXPECT_TRUE(Connected());
        platform::testing::AdvanceTickCount(margin + 1);
        ExpectMessage("Time Out Error", MB_ICONERROR);
        ExpectIdle();
        for (const auto& entry : std::filesystem::directory_iterator(app.dir.Path()))
            EXPECT_EQ(entry.path().filename().string().find("Program("), std::string::npos) << entry.path();
        box->Stop();
    }
}

TEST_F(TransferEndTest, ALineLostAfterTheAnswerShowsTheAnswer)
{
    // The box has answered; the cable goes while the result waits its 15 s: the answer stands, at once.
    struct Case {
        const char* name;
        std::string answer;
        const char* message;
        UINT icon;
        bool exitWhenDone;
    };
    const Case cases[] = {
        {"written", "F", "Upgrade Complete", 0, false},
        {"not written", "N", "Upgrade Error", MB_ICONERROR, false},
        {"written, unattended", "F", "Upgrade Complete", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseImage(ProgramImage(3000, BoxLoader::V3));
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(BoxLoader::V3);
        config.finalChunks = std::vector<std::string>{c.answer};
        StartBoxOnNewLine(config);
        ASSERT_TRUE(app.robot.WaitUntil([&] { return Connected(); }, 5000));
        OnDialog([&](CVarnelDlg& dlg) { dlg.m_serial.m_bExitWhenDone = c.exitWhenDone; });
        ASSERT_TRUE(BoxDone());
        ASSERT_TRUE(app.robot.WaitUntil(
            [] { return static_cast<CVarnelDlg*>(AfxGetMainWnd())->m_serial.m_dwTimeout.load() >= 300000; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the answer read
        const std::size_t shown = BoxesShown();
        platform::testing::AdvanceTickCount(2000);
        ExpectNoNewBox(shown, 100);
        box->Stop();
        line->HangUp();
        ExpectMessage(c.message, c.icon);
        if (c.exitWhenDone) {
            EXPECT_TRUE(app.WaitExit(5000));
            return; // the program has ended
        }
        ExpectIdle();
        platform::testing::AdvanceTickCount(15001);
        ExpectNoNewBox(BoxesShown(), 200);
    }
}

TEST_F(TransferEndTest, AWriteTaskFailureClosesTheLinkBeforeItsBox)
{
    struct Case {
        const char* name;
        std::optional<Bytes> image; // none: no file chosen
        bool truncateInTheBlocks;
        const char* message;
    };
    Bytes notProgram = ProgramImage(4096, BoxLoader::V3);
    notProgram[164] = 0x51;
    const Case cases[] = {
        {"no file", std::nullopt, false, "File Open Error"},
        {"wrong for its kind", notProgram, false, "File is incorrect"},
        {"cut short in the blocks", ProgramImage(60000, BoxLoader::V3), true, "File Read Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        if (c.image)
            path = ChooseImage(*c.image);
        else
            OnDialog([](CVarnelDlg& dlg) { dlg.m_szFilePath[0] = 0; });
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(BoxLoader::V3);
        config.rate = 20000;
        config.peerTimeoutMs = 1000;
        // The link may close before Connect's click returns: what counts is the box, then the link closed.
        StartBoxOnNewLine(config);
        if (c.truncateInTheBlocks) {
            ASSERT_TRUE(box->WaitReceived(6000, 10000));
            std::filesystem::resize_file(path, 5000);
        }
        auto shown = app.robot.WaitMessageBox(10000);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text, c.message);
        EXPECT_FALSE(Connected()) << "the link is still open behind the box";
        // Left open past every time-out, the box is the only one.
        const std::size_t count = BoxesShown();
        platform::testing::AdvanceTickCount(7001);
        ExpectNoNewBox(count, 300);
        app.robot.AnswerMessageBox(IDOK);
        ExpectIdle();
        ExpectNoNewBox(count, 100);
        box->Stop();
    }
}

TEST_F(TransferEndTest, ALineThatHangsUpEndsTheTransferWithABox)
{
    struct Case {
        const char* name;
        BoxLoader loader;
        int kind;
        int direction;
        BoxPoint hangUpAt;
    };
    // "Still Image" takes no hello of 0x30: the box says it again and again, each once the program has
    // read the one before (so the port is open when the second comes).
    const Case cases[] = {
        {"waiting for the hello", BoxLoader::V3, KIND_STILL_IMAGE, DIRECTION_DOWNLOAD, {BoxPart::Hello, 1}},
        {"3.0 download in the blocks", BoxLoader::V3, KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD, {BoxPart::Progress, 1}},
        {"old download in the blocks", BoxLoader::Old, KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD, {BoxPart::Sum, 1}},
        {"4.0 upload before the go", BoxLoader::V4, KIND_PROGRAM_ONLY, DIRECTION_UPLOAD, {BoxPart::Go, 0}},
        {"3.0 upload in the blocks", BoxLoader::V3, KIND_PROGRAM_ONLY, DIRECTION_UPLOAD, {BoxPart::Block, 1}},
        {"old upload in the blocks", BoxLoader::Old, KIND_PROGRAM_ONLY, DIRECTION_UPLOAD, {BoxPart::Block, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseImage(ProgramImage(20000, c.loader));
        Select(c.kind, c.direction);
        BoxConfig config = Box(c.loader);
        // Quick hellos only where the box must say it again; elsewhere a hello repeated before the program's
        // request would come before the box's go.
        config.helloRepeatMs = c.hangUpAt.part == BoxPart::Hello ? 100 : 1000;
        config.hangUpAt = c.hangUpAt;
        config.flashSize = 20000;
        config.rate = 20000;
        StartBoxOnNewLine(config);
        // No time passes on the tick count: the failed line alone ends the transfer.
        auto shown = app.robot.WaitMessageBox(10000);
        ASSERT_TRUE(shown) << box->Result().summary;
        EXPECT_EQ(shown->text, g_szLineLost);
        EXPECT_EQ(shown->type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_FALSE(Connected());
        EXPECT_TRUE(BoxDone(5000)); // the box marks its hang-up right after the program may have seen it
        EXPECT_TRUE(box->Result().hungUp) << box->Result().summary;
        const std::size_t count = BoxesShown();
        app.robot.AnswerMessageBox(IDOK);
        ExpectIdle();
        platform::testing::AdvanceTickCount(7001);
        ExpectNoNewBox(count, 200);
    }
}

TEST_F(TransferEndTest, StartUpFailuresLeaveNothingOpen)
{
    using platform::testing::FailurePoint;
    struct Case {
        const char* name;
        FailurePoint point;
        int skip;
        std::vector<std::pair<std::string, UINT>> boxes; // in the order they show
    };
    // Open makes the two overlapped events, then the five of its tasks; the read task makes one more.
    const Case cases[] = {
        {"read event", FailurePoint::CreateEvent, 0, {{"Read event set error", MB_ICONERROR}, {"COM OPEN ERROR", 0}}},
        {"write event", FailurePoint::CreateEvent, 1, {{"Write event set error", MB_ICONERROR}, {"COM OPEN ERROR", 0}}},
        {"read task's event", FailurePoint::CreateEvent, 7, {{"Failed to create event for thread!", MB_ICONEXCLAMATION}}},
        {"read task's event mask", FailurePoint::SetCommMask, 1, {}},
    };
    // Of a connection, only its two task threads' handles stay open until the next one begins.
    const std::size_t handles = platform::testing::OpenHandleCount() + 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::testing::InjectFailure(c.point, c.skip);
        {
            std::jthread click = app.ClickInBackground(app.Item(ID_CONNECT));
            for (const auto& [text, icon] : c.boxes) {
                auto shown = app.robot.WaitMessageBox(10000);
                ASSERT_TRUE(shown) << "no box; expected \"" << text << "\"";
                EXPECT_EQ(shown->text, text);
                EXPECT_EQ(shown->type & MB_ICONMASK, icon);
                EXPECT_FALSE(Connected());
                app.robot.AnswerMessageBox(IDOK);
            }
        }
        ExpectIdle();
        EXPECT_LE(platform::testing::OpenHandleCount(), handles);
        platform::testing::ClearInjectedFailures();
    }
}

} // namespace
