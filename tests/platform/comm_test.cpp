// Serial ports on pseudo-terminals: the test holds the master, the port under test is the slave.
#include "platform/testing.h"
#include "support/elapsed.h"
#include "support/pty.h"
#include "support/stderr_capture.h"
#include "win32/comm.h"
#include "win32/comm_dcb.h"
#include "win32/error.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

using support::Clock;
using support::MsSince;
using namespace std::chrono_literals;

// Each CommTest links com3 in the device folder to its own pseudo-terminal slave, so this name
// opens that slave.
const char* const kPort = "\\\\.\\COM3";

HANDLE OpenPort(const char* name = kPort)
{
    // Share mode 0 and OPEN_EXISTING, with the overlapped flag that the tests' OVERLAPPED
    // structures go with.
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

// The settings the serial link gives its port.
BOOL ApplyLinkSettings(HANDLE h, DWORD rate)
{
    DCB dcb{};
    // Reading the current state first keeps every field not set below at the port's own value.
    GetCommState(h, &dcb);
    dcb.BaudRate = rate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    dcb.fBinary = 1;
    dcb.fParity = 1;
    return SetCommState(h, &dcb);
}

BOOL SetTimeouts(HANDLE h, DWORD interval, DWORD readMultiplier, DWORD readConstant, DWORD writeMultiplier = 0,
                 DWORD writeConstant = 0)
{
    // The brace order follows COMMTIMEOUTS: read interval, read multiplier, read constant, write
    // multiplier, write constant.
    COMMTIMEOUTS t{interval, readMultiplier, readConstant, writeMultiplier, writeConstant};
    return SetCommTimeouts(h, &t);
}

// Waits (generously) until the port's input queue holds at least `want` bytes; the count it saw last.
DWORD WaitForQueued(HANDLE h, DWORD want)
{
    COMSTAT stat{};
    DWORD errors = 0;
    auto start = Clock::now();
    // Polls every 2 ms for up to 5 s, and stops early if ClearCommError fails, returning the count
    // it saw last.
    while (ClearCommError(h, &errors, &stat) && stat.cbInQue < want && MsSince(start) < 5000)
        std::this_thread::sleep_for(2ms);
    return stat.cbInQue;
}

// The slave's termios, which Linux shows through the master too.
termios LineSettings(const support::PtyPair& pty)
{
    termios tio{};
    EXPECT_EQ(tcgetattr(pty.MasterFd(), &tio), 0);
    return tio;
}

std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    // Each call counts the same way, including the descriptor the directory iterator itself holds
    // while it runs, so two counts taken before and after a test can be compared.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

class CommTest : public ::testing::Test {
protected:
    void SetUp() override { support::DeviceFolder::Link("com3", m_pty.SlavePath()); }
    // Clearing the injected failures here keeps one that a test set but never used from hitting
    // the next test.
    void TearDown() override { platform::testing::ClearInjectedFailures(); }

    // Each test gets a fresh pseudo-terminal, and SetUp links com3 to its slave before the test
    // body runs.
    support::PtyPair m_pty;
};

TEST_F(CommTest, WriteAt9600EightNOneArrivesByteForByte)
{
    // Start from a cooked line: SetCommState must make it raw, or CR, LF, XON and XOFF change on the way.
    termios cooked = LineSettings(m_pty);
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    // CLOCAL is cleared and CSTOPB and CRTSCTS are set, so the checks below show that SetCommState
    // sets each of these bits to what the DCB asks for.
    cooked.c_cflag = (cooked.c_cflag & ~CLOCAL) | CSTOPB | CRTSCTS; // a pseudo-terminal keeps CS8, no parity
    ASSERT_EQ(tcsetattr(m_pty.MasterFd(), TCSANOW, &cooked), 0);

    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(ApplyLinkSettings(h, 9600)) << "a pseudo-terminal has no modem lines, which is no failure";
    termios tio = LineSettings(m_pty);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);

    std::vector<unsigned char> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    OVERLAPPED ov{};
    ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    // On an overlapped handle the write still completes before it returns: the function returns
    // TRUE with the count and leaves the event already signalled.
    EXPECT_TRUE(WriteFile(h, bytes.data(), 256, &written, &ov)) << "writes complete before they return";
    EXPECT_EQ(written, 256u);
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
    DWORD reported = 0;
    EXPECT_TRUE(GetOverlappedResult(h, &ov, &reported, TRUE));
    EXPECT_EQ(reported, 256u);
    // All 256 byte values must reach the master unchanged, CR, LF, 0x11 and 0x13 included.
    EXPECT_EQ(m_pty.ReadExactly(256), bytes);
    EXPECT_TRUE(m_pty.Read(0, 50).empty()) << "nothing more, no echo";

    CloseHandle(ov.hEvent);
    CloseHandle(h);
}

TEST_F(CommTest, ReadTakesWhatIsQueuedAndLeavesTheRest)
{
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(ApplyLinkSettings(h, 9600));
    // A read that waited for bytes would take the 10 s of its time-out.
    ASSERT_TRUE(SetTimeouts(h, MAXDWORD, 0, 10000, 19200, 1000));
    OVERLAPPED ov{};
    ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    unsigned char buf[1024];
    // n starts at 99, so a read that left n untouched would not pass as a read of 0 bytes.
    DWORD n = 99;

    auto start = Clock::now();
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, &ov));
    EXPECT_EQ(n, 0u) << "nothing queued";
    EXPECT_LT(MsSince(start), 3000) << "the read does not wait for bytes";

    std::string sent;
    for (int i = 0; i < 300; ++i)
        sent += static_cast<char>('A' + i % 26);
    m_pty.Write(sent);
    // Waiting until all 300 bytes are queued keeps the reads below from racing the
    // pseudo-terminal.
    ASSERT_EQ(WaitForQueued(h, 300), 300u);

    EXPECT_TRUE(ReadFile(h, buf, 100, &n, &ov));
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 100), sent.substr(0, 100));
    // errors starts at 7, so the check for 0 shows that ClearCommError wrote it.
    DWORD errors = 7;
    COMSTAT stat{};
    EXPECT_TRUE(ClearCommError(h, &errors, &stat));
    EXPECT_EQ(stat.cbInQue, 200u);
    EXPECT_EQ(errors, 0u);

    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, &ov)) << "asks for more than is queued";
    EXPECT_EQ(n, 200u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 200), sent.substr(100));
    DWORD reported = 0;
    EXPECT_TRUE(GetOverlappedResult(h, &ov, &reported, FALSE));
    EXPECT_EQ(reported, 200u);

    CloseHandle(ov.hEvent);
    CloseHandle(h);
}

TEST_F(CommTest, ReadWithTimeoutsWaitsForTheCount)
{
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(ApplyLinkSettings(h, 115200));
    unsigned char buf[16];
    DWORD n = 0;

    // The whole count arrives in two pieces while the read waits.
    ASSERT_TRUE(SetTimeouts(h, 0, 0, 0));
    std::thread later([&] {
        m_pty.Write("abc");
        std::this_thread::sleep_for(50ms);
        m_pty.Write("defgh");
    });
    EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
    later.join();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "abcdefgh");

    // The total time-out ends the read with what came.
    ASSERT_TRUE(SetTimeouts(h, 0, 0, 200));
    m_pty.Write("xyz");
    auto start = Clock::now();
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    // The read asks for 16 bytes, gets 3 and ends at the 200 ms total time-out; the check allows
    // 10 ms of slack.
    EXPECT_GE(MsSince(start), 190);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "xyz");
    CloseHandle(h);
}

TEST_F(CommTest, AHungUpLineFailsReadsAndWrites)
{
    // The other end goes while a read waits for its first byte, or before the calls come.
    for (bool whileWaiting : {true, false}) {
        SCOPED_TRACE(whileWaiting ? "while a read waits" : "before the calls");
        support::PtyPair pty;
        support::DeviceFolder::Link("com9", pty.SlavePath());
        HANDLE h = OpenPort("\\\\.\\COM9");
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        ASSERT_TRUE(ApplyLinkSettings(h, 9600));
        // A read that ran to its time-out would take 30 s.
        ASSERT_TRUE(SetTimeouts(h, MAXDWORD, MAXDWORD, 30000, 19200, 1000));
        unsigned char buf[16];
        DWORD n = 0;
        auto start = Clock::now();
        auto readOnce = [&] {
            BOOL ok = ReadFile(h, buf, sizeof buf, &n, nullptr);
            return std::make_pair(ok, GetLastError());
        };
        std::future<std::pair<BOOL, DWORD>> read;
        // In the first pass the read must still be waiting after 100 ms, so the hang-up happens
        // while it waits.
        if (whileWaiting) {
            read = std::async(std::launch::async, readOnce);
            ASSERT_EQ(read.wait_for(100ms), std::future_status::timeout);
        }
        pty.HangUp();
        if (!whileWaiting)
            read = std::async(std::launch::deferred, readOnce);
        auto [ok, error] = read.get();
        EXPECT_FALSE(ok);
        // The hang-up is reported as ERROR_GEN_FAILURE; after it, ClearCommError and WriteFile
        // fail too, but CloseHandle still succeeds.
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_GEN_FAILURE));
        EXPECT_LT(MsSince(start), 10000) << "the read ends with the line, not at its time-out";
        COMSTAT stat{};
        EXPECT_FALSE(ClearCommError(h, nullptr, &stat));
        EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
        EXPECT_TRUE(CloseHandle(h));
    }
}

TEST_F(CommTest, APurgeKeepsWhatCompletedWritesSent)
{
    // The last byte a program writes before it closes its port reaches the other side.
    for (int i = 0; i < 20; ++i) {
        HANDLE h = OpenPort();
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        ASSERT_TRUE(ApplyLinkSettings(h, 115200));
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(h, "N", 1, &n, nullptr));
        EXPECT_TRUE(PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
        EXPECT_TRUE(CloseHandle(h));
        auto got = m_pty.ReadExactly(1, 2000);
        ASSERT_EQ(std::string(got.begin(), got.end()), "N") << i;
    }
}

TEST_F(CommTest, SecondOpenIsRefusedWhileTheFirstIsOpen)
{
    // com4 links to the same slave as com3, so two names reach one device, and the check below
    // expects a refusal through either name.
    support::DeviceFolder::Link("com4", m_pty.SlavePath());
    HANDLE first = OpenPort();
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << GetLastError();

    const std::string folder = support::DeviceFolder::Path();
    struct Case {
        const char* name;
        std::string line; // on standard error
    } cases[] = {
        {kPort, "cannot open COM3 (" + folder + "/com3): in use by another program"},
        {"\\\\.\\COM4", "cannot open COM4 (" + folder + "/com4): in use by another program"},
        {"com3", "cannot open com3 (" + folder + "/com3): in use by another program"},
    };
    for (const Case& c : cases) {
        support::StderrCapture err;
        SetLastError(0);
        EXPECT_EQ(OpenPort(c.name), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << c.name;
        EXPECT_EQ(err.Take(), std::string(program_invocation_short_name) + ": " + c.line + "\n");
    }

    EXPECT_TRUE(CloseHandle(first));
    HANDLE again = OpenPort("\\\\.\\COM4");
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "free again after the close: " << GetLastError();
    CloseHandle(again);
}

// Each failure sets its error and tells why on standard error, in one line that names the port and device.
TEST_F(CommTest, OpenFailures)
{
    const std::string folder = support::DeviceFolder::Path();
    std::filesystem::create_directory(folder + "/dir");
    std::ofstream(folder + "/plain") << "not a terminal";
    // The entries point at a plain file, a folder, /dev/null, which is a device but not a
    // terminal, and a path that does not exist; telnet is removed so that it has no entry at all.
    support::DeviceFolder::Link("com5", folder + "/plain");
    support::DeviceFolder::Link("com6", folder + "/dir");
    support::DeviceFolder::Link("com7", "/dev/null");
    support::DeviceFolder::Link("com8", folder + "/nothing-here");
    support::DeviceFolder::Unlink("telnet");

    const std::string noEntry = ": no such device (no entry in " + folder + ")";
    struct Case {
        const char* name;
        DWORD creation;
        DWORD error;
        std::string line; // on standard error, after "cannot open "; none when empty
    } cases[] = {
        {"\\\\.\\COM5", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, "COM5 (" + folder + "/com5): not a serial device"},
        {"\\\\.\\COM6", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, "COM6 (" + folder + "/com6): not a serial device"},
        {"\\\\.\\COM7", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, "COM7 (" + folder + "/com7): not a serial device"},
        {"\\\\.\\COM8", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, "COM8 (" + folder + "/com8): no such device"},
        {"\\\\.\\TELNET", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, "TELNET (" + folder + "/telnet): no such device"},
        {"\\\\.\\COM250", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, "COM250" + noEntry}, // no entry, no default
        {"\\\\.\\COM0", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, "COM0" + noEntry},     // no such port number
        {"\\\\.\\COM256", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, "COM256" + noEntry}, // no such port number
        {"varnel.cfg", OPEN_EXISTING, ERROR_NOT_SUPPORTED, ""},                     // not a comm device
        {kPort, CREATE_ALWAYS, ERROR_INVALID_PARAMETER, ""},                        // comm devices are only opened
    };
    const std::size_t before = OpenDescriptors();
    for (const Case& c : cases) {
        support::StderrCapture err;
        SetLastError(0);
        HANDLE h = CreateFile(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation, FILE_FLAG_OVERLAPPED,
                              nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        EXPECT_EQ(err.Take(),
                  c.line.empty() ? "" : std::string(program_invocation_short_name) + ": cannot open " + c.line + "\n");
    }
    // Failed opens must close whatever descriptor they opened before failing, so the count is the
    // same as before the loop.
    EXPECT_EQ(OpenDescriptors(), before);

    // Once telnet has an entry, it opens like any numbered port.
    support::DeviceFolder::Link("telnet", m_pty.SlavePath());
    HANDLE h = OpenPort("\\\\.\\TELNET");
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(h);
}

// A read or write left waiting, and the call on another thread that must end it at once.
struct PendingCase {
    const char* what;
    bool write;
    bool byClose;
};

// gtest calls this to print the parameter in failure messages, so a failure names its case.
void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.what; }

// Deriving from CommTest gives each parameter its own pseudo-terminal and com3 link.
class CommPendingTest : public CommTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(CommPendingTest, EndsAtOnceFromAnotherThread)
{
    const PendingCase& c = GetParam();
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(ApplyLinkSettings(h, 9600));
    // No time limits: only the other thread can end the call. The master is not read, so a big write fills
    // the pseudo-terminal; a read asks for bytes that never come.
    ASSERT_TRUE(SetTimeouts(h, 0, 0, 0, 0, 0));

    // 256 KiB is more than the pseudo-terminal takes while nobody reads the master, so the write
    // blocks partway.
    std::vector<unsigned char> buffer(256 * 1024, 'w');
    OVERLAPPED ov{};
    ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    struct Result {
        BOOL ok;
        DWORD error;
        DWORD count;
    };
    auto pending = std::async(std::launch::async, [&] {
        DWORD n = 0;
        BOOL ok = c.write ? WriteFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &n, &ov)
                          : ReadFile(h, buffer.data(), 10, &n, &ov);
        return Result{ok, GetLastError(), n};
    });
    // The call must still be waiting after 300 ms, or the end below would not show that the other
    // thread ended it.
    ASSERT_EQ(pending.wait_for(300ms), std::future_status::timeout) << "the call should still wait";
    // Aborting the other direction leaves it waiting.
    ASSERT_TRUE(PurgeComm(h, c.write ? PURGE_RXABORT : PURGE_TXABORT));
    ASSERT_EQ(pending.wait_for(100ms), std::future_status::timeout);

    auto start = Clock::now();
    // Either CloseHandle, or a purge that aborts and clears the same direction as the waiting
    // call, must end it.
    if (c.byClose)
        EXPECT_TRUE(CloseHandle(h));
    else
        EXPECT_TRUE(PurgeComm(h, c.write ? PURGE_TXABORT | PURGE_TXCLEAR : PURGE_RXABORT | PURGE_RXCLEAR));
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready) << c.what;
    EXPECT_LT(MsSince(start), 3000);
    Result r = pending.get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // A write ended this way returns the bytes the terminal took before it was full; a read that
    // got nothing returns 0.
    if (c.write) {
        EXPECT_GT(r.count, 0u) << "what the terminal took before it was full";
        EXPECT_LT(r.count, buffer.size());
    } else {
        EXPECT_EQ(r.count, 0u);
    }
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
    // The OVERLAPPED records the outcome as well: Internal holds the error and InternalHigh the
    // count, and the event is signalled.
    EXPECT_EQ(ov.Internal, static_cast<ULONG_PTR>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(ov.InternalHigh, static_cast<ULONG_PTR>(r.count));

    // Draining these leaves "ok" as the only bytes that ReadExactly(2) below can see.
    m_pty.Read(0, 300); // what the ended write left in the terminal
    if (c.byClose) {
        // The descriptor is closed and its lock gone when CloseHandle returns.
        h = OpenPort();
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    }
    // The port works on: the abort ended that call only.
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "ok", 2, &n, &ov));
    EXPECT_EQ(n, 2u);
    auto got = m_pty.ReadExactly(2);
    EXPECT_EQ(std::string(got.begin(), got.end()), "ok");
    CloseHandle(ov.hEvent);
    CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Comm, CommPendingTest,
                         ::testing::Values(PendingCase{"write ended by PurgeComm", true, false},
                                           PendingCase{"write ended by CloseHandle", true, true},
                                           PendingCase{"read ended by PurgeComm", false, false},
                                           PendingCase{"read ended by CloseHandle", false, true}),
                         [](const auto& info) {
                             // Builds test names such as WriteByClose and ReadByPurge from the two
                             // flags.
                             return std::string(info.param.write ? "Write" : "Read") +
                                    (info.param.byClose ? "ByClose" : "ByPurge");
                         });

TEST_F(CommTest, WriteTimeoutEndsWithTheCountWritten)
{
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    // With a write multiplier of 0 and a constant of 200, the large write fills the terminal, then
    // fails with ERROR_TIMEOUT and reports the part it wrote.
    ASSERT_TRUE(SetTimeouts(h, MAXDWORD, 0, 0, 0, 200));
    std::vector<unsigned char> buffer(256 * 1024, 'w');
    DWORD n = 0;
    auto start = Clock::now();
    EXPECT_FALSE(WriteFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_GE(MsSince(start), 190);
    EXPECT_LT(MsSince(start), 3000);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, buffer.size());
    CloseHandle(h);
}

TEST_F(CommTest, StateRoundTripsThroughTheLine)
{
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    const struct {
        DWORD rate;
        speed_t speed;
    } rates[] = {{9600, B9600}, {115200, B115200}, {19200, B19200}, {57600, B57600}, {38400, B38400}};
    for (const auto& r : rates) {
        ASSERT_TRUE(ApplyLinkSettings(h, r.rate)) << r.rate;
        termios tio = LineSettings(m_pty);
        EXPECT_EQ(cfgetospeed(&tio), r.speed);
        EXPECT_EQ(cfgetispeed(&tio), r.speed);
        DCB dcb{};
        ASSERT_TRUE(GetCommState(h, &dcb));
        // GetCommState rebuilds the DCB from the line, so each field set by ApplyLinkSettings must
        // come back unchanged.
        EXPECT_EQ(dcb.BaudRate, r.rate);
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.Parity, NOPARITY);
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
        EXPECT_EQ(dcb.fParity, 1u);
        EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
        EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
        EXPECT_EQ(dcb.XonLim, 100);
        EXPECT_EQ(dcb.XonChar, 0x11);
        EXPECT_EQ(dcb.XoffChar, 0x13);
    }

    // Refused blocks change nothing.
    ASSERT_TRUE(ApplyLinkSettings(h, 115200));
    // Starts from the port's current state, changes one thing, and expects SetCommState to fail
    // with ERROR_INVALID_PARAMETER.
    auto refuse = [&](auto change) {
        DCB dcb{};
        GetCommState(h, &dcb);
        change(dcb);
        SetLastError(0);
        EXPECT_FALSE(SetCommState(h, &dcb));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    };
    refuse([](DCB& d) { d.BaudRate = 12345; });
    refuse([](DCB& d) { d.BaudRate = 0; });
    refuse([](DCB& d) { d.ByteSize = 9; });
    refuse([](DCB& d) { d.Parity = 5; });
    refuse([](DCB& d) { d.StopBits = ONE5STOPBITS; });
    refuse([](DCB& d) { d.ByteSize = 7; d.Parity = EVENPARITY; }); // a pseudo-terminal has 8 bits, no parity
    DCB dcb{};
    // After the refusals the port still holds 115200 and 8N1, in the DCB and on the line.
    ASSERT_TRUE(GetCommState(h, &dcb));
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    termios tio = LineSettings(m_pty);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
    CloseHandle(h);
}

TEST(CommDcb, CharacterFormatsAndFlowControlInTermios)
{
    // The bits that character size, parity, stop bits and CTS flow decide; the cases compare only
    // these.
    const tcflag_t formatBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    const struct {
        BYTE byteSize, parity, stopBits;
        bool cts, outX, inX;
        tcflag_t cflags;
        tcflag_t iflags; // IXON, IXOFF
    } cases[] = {
        {8, NOPARITY, ONESTOPBIT, false, false, false, CS8, 0},
        {7, EVENPARITY, ONESTOPBIT, false, false, false, CS7 | PARENB, 0},
        {8, ODDPARITY, TWOSTOPBITS, true, false, false, CS8 | PARENB | PARODD | CSTOPB | CRTSCTS, 0},
        {6, MARKPARITY, ONESTOPBIT, false, true, false, CS6 | PARENB | PARODD | CMSPAR, IXON},
        {5, SPACEPARITY, ONE5STOPBITS, false, true, true, CS5 | PARENB | CMSPAR | CSTOPB, IXON | IXOFF},
    };
    for (const auto& c : cases) {
        DCB dcb{};
        dcb.BaudRate = 57600;
        dcb.ByteSize = c.byteSize;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stopBits;
        dcb.fOutxCtsFlow = c.cts;
        dcb.fOutX = c.outX;
        dcb.fInX = c.inX;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        termios tio{};
        // The cooked local and output flags must come back cleared, whatever the DCB asks for.
        tio.c_lflag = ICANON | ECHO;
        tio.c_oflag = OPOST;
        ASSERT_EQ(platform::TermiosFromDcb(dcb, tio), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(tio.c_cflag & formatBits, c.cflags) << int(c.byteSize) << int(c.parity) << int(c.stopBits);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), c.iflags);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
        DCB back{};
        // In these cases CSTOPB reads back as ONE5STOPBITS with 5-bit characters and as
        // TWOSTOPBITS otherwise; mark and space parity come back through CMSPAR with or without
        // PARODD.
        platform::DcbFromTermios(tio, back);
        EXPECT_EQ(back.BaudRate, 57600u);
        EXPECT_EQ(back.ByteSize, c.byteSize);
        EXPECT_EQ(back.Parity, c.parity);
        EXPECT_EQ(back.StopBits, c.stopBits);
        EXPECT_EQ(back.fOutxCtsFlow, c.cts ? 1u : 0u);
        EXPECT_EQ(back.fOutX, c.outX ? 1u : 0u);
        EXPECT_EQ(back.fInX, c.inX ? 1u : 0u);
    }
}

TEST_F(CommTest, RecordedSettingsAndInjectedFailures)
{
    // An injected failure is used up by the first call that reaches its point; the next call
    // succeeds.
    platform::testing::InjectFailure(platform::testing::FailurePoint::CreateFile);
    EXPECT_EQ(OpenPort(), INVALID_HANDLE_VALUE);
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "the injected failure happens once";

    platform::testing::InjectFailure(platform::testing::FailurePoint::SetCommMask);
    EXPECT_FALSE(SetCommMask(h, EV_RXCHAR | EV_TXEMPTY));
    EXPECT_TRUE(SetCommMask(h, EV_RXCHAR | EV_TXEMPTY));
    DWORD mask = 0;
    EXPECT_TRUE(GetCommMask(h, &mask));
    EXPECT_EQ(mask, EV_RXCHAR | EV_TXEMPTY);
    // SetupComm accepts the queue sizes and returns TRUE.
    EXPECT_TRUE(SetupComm(h, 4098, 4098));
    ASSERT_TRUE(SetTimeouts(h, MAXDWORD, 0, 1000, 19200, 1000));
    COMMTIMEOUTS t{};
    EXPECT_TRUE(GetCommTimeouts(h, &t));
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 1000u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 19200u);
    EXPECT_TRUE(PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    EXPECT_TRUE(CancelIo(h));

    // Received bytes that a purge drops.
    m_pty.Write("stale");
    ASSERT_EQ(WaitForQueued(h, 5), 5u);
    // PURGE_RXCLEAR drops the 5 queued bytes, so the input queue shows 0.
    EXPECT_TRUE(PurgeComm(h, PURGE_RXCLEAR));
    COMSTAT stat{};
    EXPECT_TRUE(ClearCommError(h, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);

    EXPECT_TRUE(CloseHandle(h));
    DCB dcb{};
    DWORD n = 0;
    char byte = 0;
    SetLastError(0);
    // Once the handle is closed, every call with it fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(GetCommState(h, &dcb));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(WriteFile(h, &byte, 1, &n, nullptr));
    EXPECT_FALSE(ReadFile(h, &byte, 1, &n, nullptr));
    EXPECT_FALSE(PurgeComm(h, PURGE_RXCLEAR));
    EXPECT_FALSE(ClearCommError(h, nullptr, &stat));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(CommTest, ManyOpensAndClosesLeaveNoDescriptor)
{
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 200; ++i) {
        HANDLE h = OpenPort();
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << i << ": " << GetLastError();
        // While the first handle is open, a second open of the same port is refused on every
        // round.
        ASSERT_EQ(OpenPort(), INVALID_HANDLE_VALUE);
        ASSERT_TRUE(ApplyLinkSettings(h, 9600));
        // A short read time-out makes the read wait, with its wake-up pipe.
        ASSERT_TRUE(SetTimeouts(h, 0, 0, 1));
        DWORD n = 0;
        char byte = 'x';
        EXPECT_TRUE(WriteFile(h, &byte, 1, &n, nullptr));
        EXPECT_TRUE(ReadFile(h, &byte, 1, &n, nullptr));
        ASSERT_TRUE(CloseHandle(h));
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // The master must hold 200 bytes, one from each round's write, so no close lost its byte.
    EXPECT_EQ(m_pty.Read(200, 5000).size(), 200u);
}

} // namespace
