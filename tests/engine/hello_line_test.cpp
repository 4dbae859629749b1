// The hello as it arrives on the line: accumulated over chunks, dropped by the 50-byte rule and by silence.
#include "engine/datakinds.h"
#include "transfer_fixture.h"

namespace {

using support::Bytes;

// The upload request's front that a 3.0 loader's accepted "Boot Only" hello brings.
const Bytes kRequest = {'C', 'U', 0x1F, 0xFF, 0xFF, 0xFF};

class HelloLineTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        Select(KIND_BOOT_ONLY, DIRECTION_UPLOAD);
        Reconnect();
    }

    // A fresh connection: the box must say hello again.
    void Reconnect()
    {
        if (Connected())
            app.robot.Click(app.Item(ID_DISCONNECT));
        ASSERT_TRUE(TasksEnded());
        app.robot.Click(app.Item(ID_CONNECT));
        ASSERT_TRUE(Connected());
        pty.Drain();
    }

    // The program has answered the hello with its request (ms: how long to wait for it; a test that
    // expects no answer waits a moment only).
    ::testing::AssertionResult Answered(int ms = 10000)
    {
        Bytes got = pty.Read(kRequest.size(), ms);
        if (got.size() >= kRequest.size() && Bytes(got.begin(), got.begin() + 6) == kRequest)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << got.size() << " bytes answered";
    }
};

const std::string kHello = "\x03\x04\x30";

TEST_F(HelloLineTest, AfterConsoleTextTheLastThreeBytesDecide)
{
    Send("U-Boot 1.1\r\nloader> " + kHello);
    EXPECT_TRUE(Answered());
}

TEST_F(HelloLineTest, FiftyBytesAreNotKept)
{
    Send(std::string(47, 'x') + kHello); // one chunk of 50 bytes
    EXPECT_FALSE(Answered(300));
    Send(std::string(30, 'y'));
    Send(std::string(17, 'y') + kHello); // the accumulator would reach 50
    EXPECT_FALSE(Answered(300));
    Send(kHello); // a hello alone, after a chunk that was not kept
    EXPECT_TRUE(Answered());
}

TEST_F(HelloLineTest, SplitHelloWithinTheTimeOut)
{
    Send("\x03\x04");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Send("\x30");
    EXPECT_TRUE(Answered());
}

TEST_F(HelloLineTest, SilenceEmptiesTheAccumulator)
{
    Send("\x03\x04");
    // The chunk has been handled (its time taken) before the time moves on.
    ASSERT_TRUE(app.robot.WaitUntil(
        [] { return static_cast<CVarnelDlg*>(AfxGetMainWnd())->m_serial.m_dwTimeout.load() == 2000; }));
    platform::testing::AdvanceTickCount(2001);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a pass looks at the time
    Send("\x30");
    EXPECT_FALSE(Answered(300));
    Send("\x03\x04");
    Send("\x30");
    EXPECT_TRUE(Answered());
}

TEST_F(HelloLineTest, HelloTheKindDoesNotTakeIsDropped)
{
    Send("\x03\x04\x31"); // 0x31: not for "Boot Only"
    EXPECT_FALSE(Answered(300));
    Send("\x30"); // the dropped hello's bytes do not combine with new ones
    EXPECT_FALSE(Answered(300));
    Send(kHello);
    EXPECT_TRUE(Answered());
}

} // namespace
