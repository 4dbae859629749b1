// The whole program on the headless view with a simulated box on COM1: a user's transfers end to end.
#pragma once

#include "app/varneldlg.h"
#include "engine/datakinds.h"
#include "platform/testing.h"
#include "support/app_fixture.h"
#include "support/boxsim.h"
#include "support/pty.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// An image that each generation accepts as "Program Only".
inline support::Bytes ProgramImage(std::size_t size, support::BoxLoader loader, unsigned seed = 7)
{
    support::Bytes image = support::RandomBytes(size, seed);
    if (loader == support::BoxLoader::V3)
        image[164] = 0x41;
    if (loader == support::BoxLoader::V4)
        image[165] = 0x42;
    return image;
}

// A box of the generation that prints a line before its hello.
inline support::BoxConfig Box(support::BoxLoader loader)
{
    support::BoxConfig config;
    config.loader = loader;
    config.console = "boot loader\r\n";
    return config;
}

// A 3.0 loader's upload header for `size` bytes of the region that begins with `region`.
inline support::Bytes UploadHeaderV3(std::uint32_t size, BYTE region)
{
    return {'C', 'U', region, 0xFF, 0xFF, 0xFF, BYTE(size >> 24), BYTE(size >> 16), BYTE(size >> 8), BYTE(size), 0, 0};
}

// A 3.0/4.0 loader's upload block: the data, then their sum.
inline support::Bytes UploadBlockV3(const support::Bytes& data)
{
    std::uint32_t sum = 0;
    for (BYTE b : data)
        sum += b;
    support::Bytes block = data;
    block.insert(block.end(), {BYTE(sum >> 24), BYTE(sum >> 16), BYTE(sum >> 8), BYTE(sum)});
    return block;
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::DeviceFolder::Link("com1", pty.SlavePath());
        ASSERT_NE(app.Start(), nullptr);
    }

    void TearDown() override
    {
        if (box)
            box->Stop();
    }

    // Reads or changes the main dialog on the user-interface thread.
    template <typename F>
    auto OnDialog(F f)
    {
        using R = decltype(f(std::declval<CVarnelDlg&>()));
        if constexpr (std::is_void_v<R>) {
            app.robot.OnUi([&] { f(*static_cast<CVarnelDlg*>(AfxGetMainWnd())); });
        } else {
            R value{};
            app.robot.OnUi([&] { value = f(*static_cast<CVarnelDlg*>(AfxGetMainWnd())); });
            return value;
        }
    }

    // The image as the user's chosen file, in the program's current directory.
    std::string ChooseImage(const support::Bytes& bytes, const std::string& name = "image.bin")
    {
        std::string path = app.dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        OnDialog([&](CVarnelDlg& dlg) { std::strcpy(dlg.m_szFilePath, path.c_str()); });
        return path;
    }

    void Select(int kind, int direction, int baud = 4)
    {
        app.robot.Select(app.Item(IDC_COMBO_KIND), kind);
        app.robot.Select(app.Item(IDC_COMBO_DIRECTION), direction);
        app.robot.Select(app.Item(IDC_COMBO_BAUD), baud);
    }

    // Presses Connect and starts the box, whose first hello then finds the port open. The box is one just
    // switched on: what an earlier session sent and its box never read (a block written as a transfer was
    // given up) is not on its line.
    void StartBox(support::BoxConfig config)
    {
        pty.Drain();
        box = std::make_unique<support::SimBox>(pty, std::move(config));
        app.robot.Click(app.Item(ID_CONNECT));
        ASSERT_TRUE(Connected());
        box->Start();
    }

    // The box's session has ended; otherwise how far it came.
    ::testing::AssertionResult BoxDone(int timeoutMs = 10000)
    {
        if (box->WaitStage(support::BoxStage::Done, timeoutMs))
            return ::testing::AssertionSuccess();
        support::BoxResult result = box->Result();
        return ::testing::AssertionFailure() << "box at stage " << static_cast<int>(box->Stage()) << ", received "
                                             << box->Received().size() << " bytes: " << result.summary;
    }

    // The box's session has ended and the program has read all it sent, a pass ago.
    ::testing::AssertionResult BoxDoneAndRead(int timeoutMs = 10000)
    {
        ::testing::AssertionResult done = BoxDone(timeoutMs);
        if (!done)
            return done;
        WaitProgramRead();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ::testing::AssertionSuccess();
    }

    // The texts of the message boxes shown so far, for a failure's message.
    std::string ShownBoxes()
    {
        std::string texts;
        for (const auto& shown : app.robot.ShownMessageBoxes())
            texts += "\"" + shown.text + "\" ";
        return texts.empty() ? "none" : texts;
    }

    // A 3.0/4.0 download whose blocks are all sent and whose box has answered: the result is pending.
    ::testing::AssertionResult ResultPending()
    {
        ::testing::AssertionResult done = BoxDoneAndRead();
        if (!done)
            return done;
        if (!app.robot.WaitUntil(
                [] { return static_cast<CVarnelDlg*>(AfxGetMainWnd())->m_serial.m_dwTimeout.load() >= 300000; }, 5000))
            return ::testing::AssertionFailure()
                   << "the blocks did not end: time-out "
                   << OnDialog([](CVarnelDlg& dlg) { return dlg.m_serial.m_dwTimeout.load(); }) << ", "
                   << "boxes shown: " << ShownBoxes() << "; box: " << box->Result().summary;
        return ::testing::AssertionSuccess();
    }

    // Writes one piece to the program and waits until it has read it (once the line has carried it), and a
    // moment more for the taking, so that each write is one chunk that the program has dealt with.
    void Send(const void* pBytes, std::size_t size)
    {
        CSerialLink* pLink = OnDialog([](CVarnelDlg& dlg) { return &dlg.m_serial; });
        const DWORD before = pLink->ArrivedCount();
        pty.Write(pBytes, size);
        app.robot.WaitUntil(
            [&] { return !pLink->m_bConnected || pLink->ArrivedCount() >= before + static_cast<DWORD>(size); }, 5000);
        WaitProgramRead();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    void Send(const std::string& bytes) { Send(bytes.data(), bytes.size()); }
    void Send(const support::Bytes& bytes) { Send(bytes.data(), bytes.size()); }

    // A 3.0 download whose blocks have all gone out to a box that sends nothing after them: its answer is
    // awaited, and the test speaks for the box from here (Send).
    void AwaitAnswerAfterTheBlocks()
    {
        ChooseImage(ProgramImage(3000, support::BoxLoader::V3));
        Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
        support::BoxConfig config = Box(support::BoxLoader::V3);
        config.finalChunks = std::vector<std::string>{};
        StartBox(config);
        ASSERT_TRUE(ResultPending());
    }

    // Waits until the program has read all that the line holds for it (a read task held in a message box
    // reads nothing: the wait gives up after 10 s).
    void WaitProgramRead()
    {
        for (int i = 0; i < 10000 && QueuedForProgram() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int QueuedForProgram()
    {
        int n = 0;
        ioctl(pty.SlaveFd(), FIONREAD, &n);
        return n;
    }

    bool Connected()
    {
        return OnDialog([](CVarnelDlg& dlg) { return dlg.m_serial.m_bConnected.load(); }) != FALSE;
    }

    // The next message box must show `text` with `icon`; answered with OK once `beforeAnswer` has run.
    void ExpectMessage(const std::string& text, UINT icon, const std::function<void()>& beforeAnswer = {},
                       int timeoutMs = 10000)
    {
        auto shown = app.robot.WaitMessageBox(timeoutMs);
        ASSERT_TRUE(shown.has_value()) << "no message box; expected \"" << text << "\"";
        EXPECT_EQ(shown->text, text);
        EXPECT_EQ(shown->type & MB_ICONMASK, icon) << shown->text;
        EXPECT_EQ(shown->caption, "varnel");
        // The box gets time to take what the program sent before the answer lets the link close (a
        // close drops what the box has not read).
        WaitLineTaken();
        if (beforeAnswer)
            beforeAnswer();
        app.robot.AnswerMessageBox(IDOK);
    }

    void WaitLineTaken()
    {
        for (int i = 0; i < 1000 && QueuedForBox() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int QueuedForBox()
    {
        int n = 0;
        ioctl(pty.MasterFd(), FIONREAD, &n);
        return n;
    }

    void ExpectNoMessage(int ms)
    {
        auto shown = app.robot.WaitMessageBox(ms);
        EXPECT_FALSE(shown.has_value()) << "unexpected message box \"" << shown->text << "\"";
        if (shown)
            app.robot.AnswerMessageBox(IDOK);
    }

    // Each task closes its connection's exit event last: both closed, both tasks are done.
    bool TasksEnded(int timeoutMs = 10000)
    {
        auto exits = OnDialog([](CVarnelDlg& dlg) {
            return std::make_pair(dlg.m_serial.m_hReadExit, dlg.m_serial.m_hWriteExit);
        });
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (WaitForSingleObject(exits.first, 0) != WAIT_FAILED || WaitForSingleObject(exits.second, 0) != WAIT_FAILED) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The link closed, both tasks ended, and the controls in their idle state.
    void ExpectIdle()
    {
        ASSERT_TRUE(app.robot.WaitUntil(
            [] { return !static_cast<CVarnelDlg*>(AfxGetMainWnd())->m_serial.m_bConnected.load(); }, 10000));
        ASSERT_TRUE(TasksEnded());
        auto& r = app.robot;
        EXPECT_TRUE(r.Enabled(app.Item(ID_CONNECT)));
        EXPECT_FALSE(r.Enabled(app.Item(ID_DISCONNECT)));
        EXPECT_FALSE(r.Enabled(app.Item(ID_ABORT)));
        for (int id : {IDC_COMBO_PORT, IDC_COMBO_BAUD, IDC_COMBO_KIND, IDC_COMBO_DIRECTION, ID_LOAD})
            EXPECT_TRUE(r.Enabled(app.Item(id))) << id;
        EXPECT_EQ(r.Position(app.Item(IDC_PROGRESS)), 0);
        EXPECT_FALSE(r.Visible(app.Item(IDC_STATIC_FLASH_WRITE)));
        for (UINT id : {ID_LOAD, ID_CLEAR_CHANNEL_LIST, ID_KEEP_CHANNEL_LIST})
            EXPECT_EQ(r.MenuState(app.Main(), id) & MF_GRAYED, 0u) << id;
        EXPECT_FALSE(OnDialog([](CVarnelDlg& dlg) { return dlg.m_serial.m_bBusy.load(); }));
    }

    // The controls of a transfer under way.
    void ExpectTransferControls()
    {
        auto& r = app.robot;
        EXPECT_TRUE(r.Enabled(app.Item(ID_DISCONNECT)));
        EXPECT_FALSE(r.Enabled(app.Item(ID_CONNECT)));
        for (int id : {IDC_COMBO_PORT, IDC_COMBO_BAUD, IDC_COMBO_KIND, IDC_COMBO_DIRECTION, ID_LOAD})
            EXPECT_FALSE(r.Enabled(app.Item(id))) << id;
        for (UINT id : {ID_LOAD, ID_CLEAR_CHANNEL_LIST, ID_KEEP_CHANNEL_LIST})
            EXPECT_NE(r.MenuState(app.Main(), id) & MF_GRAYED, 0u) << id;
    }

    support::PtyPair pty;
    support::AppRun app;
    std::unique_ptr<support::SimBox> box;
};
