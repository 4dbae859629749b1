// CSerialLink on a pseudo-terminal: opening, settings, reads, writes, closing and what a connection leaves.
#include "engine/loader.h"
#include "engine/seriallink.h"
#include "platform/testing.h"
#include "support/poll.h"
#include "support/pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Counts every entry readdir returns, including "." and "..", and 0 when the folder cannot be
// opened. Counts are therefore only compared with one another. The descriptor that opendir holds
// is counted in every call alike.
int CountEntries(const char* folder)
{
    int n = 0;
    if (DIR* d = opendir(folder)) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

int ThreadCount() { return CountEntries("/proc/self/task"); }
int DescriptorCount() { return CountEntries("/proc/self/fd"); }

// Polls until `condition` holds; false after `ms`.
template <typename Condition>
bool Eventually(Condition condition, int ms = 3000)
{
    return support::PollUntil(condition, ms);
}

// The thread count once no thread is still starting or ending.
int SettledThreadCount()
{
    // Returns only after the count has held still for about 50 one-millisecond samples. Any change
    // resets the run, so a busy process can take well over 50 ms.
    int count = ThreadCount();
    for (int unchanged = 0; unchanged < 50; ++unchanged) {
        std::this_thread::sleep_for(1ms);
        int now = ThreadCount();
        if (now != count) {
            count = now;
            unchanged = 0;
        }
    }
    return count;
}

// What the process holds: handles, descriptors, threads.
struct Footprint {
    // Each member is filled in when a Footprint is constructed, so it records the process at the
    // point it is declared. The thread count settles first.
    int threads = SettledThreadCount();
    std::size_t handles = platform::testing::OpenHandleCount();
    int descriptors = DescriptorCount();
};

void ExpectBackTo(const Footprint& before)
{
    // Task threads may still be ending after Close returns, so the thread count is polled up to
    // the default 3000 ms. Handles and descriptors are compared at once.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == before.threads; })) << ThreadCount() << " threads";
    EXPECT_EQ(platform::testing::OpenHandleCount(), before.handles);
    EXPECT_EQ(DescriptorCount(), before.descriptors);
}

class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the com1 entry at the pseudo-terminal's slave, which is the port the default
        // m_nPort of 1 opens.
        support::DeviceFolder::Link("com1", pty.SlavePath());
        // A first connection, so that what the runtime starts once (a sanitizer's own thread) is there.
        CSerialLink first;
        ASSERT_TRUE(first.Open());
        first.Close();
        first.WaitForTasks();
    }

    // Keeps the reception task from reading: it stands aside while an old loader's blocks are under way.
    void HoldReception()
    {
        // Writes the fields directly, so the reception task leaves queued bytes for the test's own
        // Read calls.
        link.m_byLoader = LOADER_OLD;
        link.m_bBusy = TRUE;
    }

    termios SlaveSettings()
    {
        // Zeroed, so a failed tcgetattr yields settings the speed and flag checks reject instead
        // of leftover memory.
        termios t{};
        tcgetattr(pty.SlaveFd(), &t);
        return t;
    }

    support::PtyPair pty;
    CSerialLink link;
};

TEST_F(SerialLinkTest, ConstructionValuesAndClosedLink)
{
    EXPECT_FALSE(link.m_bConnected);
    EXPECT_EQ(link.m_nPort, 1);
    EXPECT_EQ(link.m_dwBaudRate, 9600u);
    EXPECT_EQ(link.m_byLoader, LOADER_V3);
    BYTE buf[4] = {};
    EXPECT_EQ(link.Read(buf, 4), -1);
    EXPECT_EQ(link.Write(buf, 4), 0u);
    EXPECT_FALSE(link.Close());
    // Taken after the closed-link checks. Abort and SetBaudIndex on a closed link must then leave
    // no thread, handle or descriptor behind.
    Footprint before;
    link.m_bBusy = TRUE;
    link.Abort();
    EXPECT_FALSE(link.m_bBusy);
    // Index 0 stores 9600 and index 4 stores 115200, even while closed.
    link.SetBaudIndex(0);
    EXPECT_EQ(link.m_dwBaudRate, 9600u);
    link.SetBaudIndex(4);
    EXPECT_EQ(link.m_dwBaudRate, 115200u);
    ExpectBackTo(before);
    EXPECT_TRUE(pty.Read(0, 50).empty());
}

TEST_F(SerialLinkTest, MissingAndBusyPortsLeaveNothingBehind)
{
    Footprint before;
    // The com7 entry leads to a path that does not exist. Open must fail without keeping anything
    // it made on the way.
    link.m_nPort = 7; // no entry com7, and no /dev/ttyS6 to be had as a terminal here
    support::DeviceFolder::Link("com7", "/nonexistent/tty");
    EXPECT_FALSE(link.Open());
    EXPECT_FALSE(link.m_bConnected);
    ExpectBackTo(before);

    // The holder keeps com1 open, so a second Open of the same port fails. The footprint is taken
    // after the holder opened, so its own resources are not counted against the failure.
    CSerialLink holder;
    ASSERT_TRUE(holder.Open());
    Footprint busy;
    link.m_nPort = 1;
    EXPECT_FALSE(link.Open());
    EXPECT_FALSE(link.m_bConnected);
    ExpectBackTo(busy);

    // Once the holder has closed and its tasks have ended, the port opens again. The final check
    // goes back to the footprint from before either connection.
    EXPECT_TRUE(holder.Close());
    holder.WaitForTasks();
    EXPECT_TRUE(link.Open());
    EXPECT_TRUE(link.Close());
    link.WaitForTasks();
    ExpectBackTo(before);
}

TEST_F(SerialLinkTest, PortAboveFiftyIsTheTelnetEntry)
{
    support::PtyPair other;
    support::DeviceFolder::Link("telnet", other.SlavePath());
    // A port above fifty opens the telnet entry instead of a com entry. The bytes reach the other
    // pair and none reach com1's terminal.
    link.m_nPort = 51;
    ASSERT_TRUE(link.Open());
    HoldReception();
    const BYTE bytes[] = {'t', 'n'};
    EXPECT_EQ(link.Write(bytes, 2), 2u);
    EXPECT_EQ(other.ReadExactly(2), std::vector<unsigned char>({'t', 'n'}));
    EXPECT_TRUE(pty.Read(0, 20).empty());
}

TEST_F(SerialLinkTest, OpenCloseRepeatedLeavesNoDescriptorOrThread)
{
    Footprint before;
    // No WaitForTasks between rounds: anything a round leaves would pile up over 200 rounds.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(link.Open()) << "round " << i;
        ASSERT_TRUE(link.Close());
    }
    link.WaitForTasks();
    ExpectBackTo(before);
}

TEST_F(SerialLinkTest, OpensAt9600EightNOneAndSwitchesBaudAtOnce)
{
    // Both values are set before Open to show that Open resets them. The line starts at 9600
    // whatever rate is stored, and m_bShowResult becomes TRUE.
    link.m_dwBaudRate = 57600;
    link.m_bShowResult = FALSE;
    ASSERT_TRUE(link.Open());
    EXPECT_TRUE(link.m_bShowResult);
    EXPECT_FALSE(link.Open()); // already open
    termios t = SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    link.SetBaudIndex(4);
    EXPECT_EQ(cfgetospeed(&(t = SlaveSettings())), B115200);
    // Indexes 7 and -1 are outside the table: the stored rate and the line both keep 115200.
    link.SetBaudIndex(7);
    EXPECT_EQ(link.m_dwBaudRate, 115200u);
    EXPECT_EQ(cfgetospeed(&(t = SlaveSettings())), B115200);
    link.SetBaudIndex(-1);
    EXPECT_EQ(link.m_dwBaudRate, 115200u);
    link.SetBaudIndex(1);
    EXPECT_EQ(cfgetospeed(&(t = SlaveSettings())), B19200);

    // Closed: only the stored rate changes, and the next Open starts at 9600 again.
    link.Close();
    // While closed, the slave keeps the last rate, 19200, that the link set.
    link.SetBaudIndex(3);
    EXPECT_EQ(cfgetospeed(&(t = SlaveSettings())), B19200);
    ASSERT_TRUE(link.Open());
    EXPECT_EQ(cfgetospeed(&(t = SlaveSettings())), B9600);
}

TEST_F(SerialLinkTest, ReadTakesOnlyWhatIsQueued)
{
    ASSERT_TRUE(link.Open());
    HoldReception();
    BYTE buf[1024] = {};
    // Nothing queued gives 0, unlike the -1 a closed link returns.
    EXPECT_EQ(link.Read(buf, 100), 0);

    std::string bytes(300, '\0');
    // Byte i holds i mod 256, so the last of the 300 bytes reads back as 299 cast to BYTE.
    for (int i = 0; i < 300; ++i)
        bytes[i] = static_cast<char>(i);
    pty.Write(bytes);
    COMSTAT stat{};
    DWORD errors = 0;
    // Waits for all 300 bytes to be queued, so the counts below do not depend on arrival timing.
    ASSERT_TRUE(Eventually([&] { return ClearCommError(link.m_hComm, &errors, &stat) && stat.cbInQue == 300; }));
    // Read takes at most the count asked for. The remaining 200 stay queued for the next call.
    EXPECT_EQ(link.Read(buf, 100), 100);
    EXPECT_EQ(buf[99], 99);
    ClearCommError(link.m_hComm, &errors, &stat);
    EXPECT_EQ(stat.cbInQue, 200u);
    EXPECT_EQ(link.Read(buf, 1024), 200);
    EXPECT_EQ(buf[0], 100);
    EXPECT_EQ(buf[199], static_cast<BYTE>(299));
    EXPECT_EQ(link.Read(buf, 1024), 0);
}

TEST_F(SerialLinkTest, ConcurrentWritesNeverMix)
{
    ASSERT_TRUE(link.Open());
    HoldReception();
    constexpr int kRounds = 20;
    constexpr int kSize = 1500;
    std::vector<unsigned char> received;
    // The reader starts first and drains all 60000 bytes, so the two writers never stall on a full
    // line.
    std::thread reader([&] { received = pty.Read(2 * kRounds * kSize, 20000); });
    auto writer = [&](BYTE value) {
        std::vector<BYTE> block(kSize, value);
        for (int i = 0; i < kRounds; ++i)
            EXPECT_EQ(link.Write(block.data(), kSize), static_cast<DWORD>(kSize));
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    reader.join();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(2 * kRounds * kSize));
    // Each stretch of kSize bytes must hold a single value. Two writes interleaving would mix 'A'
    // and 'B' within a stretch or shift the boundaries between them.
    for (std::size_t start = 0; start < received.size(); start += kSize) {
        for (std::size_t i = start; i < start + kSize; ++i)
            ASSERT_EQ(received[i], received[start]) << "bytes of two writes mixed at " << i;
    }
}

TEST_F(SerialLinkTest, CloseEndsBothTasksWithinAPass)
{
    Footprint before;
    ASSERT_TRUE(link.Open());
    // Open starts two task threads.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == before.threads + 2; }));
    // Gives both tasks time to enter their loops, so Close has to stop running tasks.
    std::this_thread::sleep_for(30ms);
    auto start = Clock::now();
    EXPECT_TRUE(link.Close());
    EXPECT_FALSE(link.m_bConnected);
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == before.threads; }, 2000));
    // A pass of 10 ms; room for a loaded machine and the sanitizers (bench_link holds the tight figure).
    EXPECT_LT(Clock::now() - start, 2s);
    BYTE buf[4] = {};
    // After Close, the link answers as a never-opened one does: Read gives -1, Write gives 0, and
    // Close gives false.
    EXPECT_EQ(link.Read(buf, 4), -1);
    EXPECT_EQ(link.Write(buf, 4), 0u);
    EXPECT_FALSE(link.Close());
    link.WaitForTasks();
    ExpectBackTo(before);
}

TEST_F(SerialLinkTest, CloseEndsAWriteInProgress)
{
    ASSERT_TRUE(link.Open());
    HoldReception();
    // Nobody reads the master: the write fills the line and waits until Close purges it.
    std::vector<BYTE> block(64 * 1024, 'x');
    DWORD written = 1;
    std::thread writer([&] { written = link.Write(block.data(), static_cast<DWORD>(block.size())); });
    // Gives the 64 KiB write time to fill the terminal's buffer and block.
    std::this_thread::sleep_for(100ms);
    auto start = Clock::now();
    EXPECT_TRUE(link.Close());
    writer.join();
    EXPECT_LT(Clock::now() - start, 2s); // at once (bench_link holds the tight figure)
    // Write reports only what went out before the purge, so the count is less than the block.
    EXPECT_LT(written, block.size());
}

TEST_F(SerialLinkTest, AbortSignalsOnlyAnOpenLink)
{
    ASSERT_TRUE(link.Open());
    // Copied before Abort because the tasks close these handles. SetEvent failing afterwards shows
    // they were closed.
    HANDLE hWriteAbort = link.m_hWriteAbort;
    HANDLE hReadAbort = link.m_hReadAbort;
    link.m_bBusy = TRUE;
    // The reception task answers the abort by closing the link; its write partner ends too.
    link.Abort();
    // Abort clears m_bBusy at once on the calling thread. The close happens later on the reception
    // task, hence the poll.
    EXPECT_FALSE(link.m_bBusy);
    EXPECT_TRUE(Eventually([&] { return !link.m_bConnected; }));
    link.WaitForTasks();
    // Both tasks have closed their events.
    EXPECT_FALSE(SetEvent(hWriteAbort));
    EXPECT_FALSE(SetEvent(hReadAbort));
}

} // namespace
