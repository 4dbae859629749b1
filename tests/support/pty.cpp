/*
 * Gives tests a pseudo-terminal in place of a serial line, plus a per-process device folder whose
 * links point at it. PtyPair opens the master non-blocking and keeps the slave open in raw mode.
 * Write loops until every byte has gone, and Read collects until a byte count or a deadline; both
 * wait with poll when the master is not ready. DeviceFolder makes its temporary folder on the
 * first Path call and exports it as VARNEL_DOSDEVICES, and Link and Unlink manage the entries in
 * it.
 */
#include "support/pty.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace support {

PtyPair::PtyPair()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // grantpt and unlockpt must succeed before the slave path can be opened.
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0)
        throw std::runtime_error("no pseudo-terminal name");
    m_slavePath = name;
    // Holding the slave open keeps the master readable when the program closes its side.
    m_slaveKeep = open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (m_slaveKeep >= 0 && tcgetattr(m_slaveKeep, &t) == 0) {
        // Raw mode passes bytes through unchanged, without echo, line editing or CR/NL
        // translation.
        cfmakeraw(&t);
        tcsetattr(m_slaveKeep, TCSANOW, &t);
    }
    int flags = fcntl(m_master, F_GETFL);
    // Without blocking, read and write return EAGAIN instead of waiting, and the loops below poll
    // instead.
    fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    if (m_slaveKeep >= 0)
        close(m_slaveKeep);
    if (m_master >= 0)
        close(m_master);
}

void PtyPair::Write(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(m_master, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        // A write that made no progress, or that was interrupted, waits up to 100 ms for room and
        // tries again.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error(std::string("pty write: ") + std::strerror(errno));
        pollfd pfd{m_master, POLLOUT, 0};
        poll(&pfd, 1, 100);
    }
}

std::vector<unsigned char> PtyPair::Read(std::size_t want, int timeoutMs)
{
    std::vector<unsigned char> out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        unsigned char buf[4096];
        ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            // Whole chunks are appended, so the result can hold more than want bytes. With want 0,
            // reading goes on until no data arrives and the deadline has passed.
            if (want != 0 && out.size() >= want)
                return out;
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return out;
        pollfd pfd{m_master, POLLIN, 0};
        // Each wait is capped at 50 ms; with 30 ms left, poll waits 30.
        poll(&pfd, 1, static_cast<int>(left < 50 ? left : 50));
    }
}

std::vector<unsigned char> PtyPair::ReadExactly(std::size_t want, int timeoutMs)
{
    auto got = Read(want, timeoutMs);
    // On a short count the test is marked failed but carries on with what did arrive.
    EXPECT_EQ(got.size(), want) << "bytes from the program's port";
    return got;
}

void PtyPair::HangUp()
{
    if (m_master >= 0)
        close(m_master);
    // Setting -1 keeps the destructor from closing the descriptor a second time.
    m_master = -1;
}

void PtyPair::Drain()
{
    unsigned char buf[4096];
    while (::read(m_master, buf, sizeof buf) > 0) {
    }
    // Also what the kernel is still passing from the slave side.
    ::tcflush(m_master, TCIFLUSH);
}

namespace {

struct ProcessDeviceFolder {
    TempFolder folder{"varnel-dev"};
    // Overwriting replaces any VARNEL_DOSDEVICES inherited from the environment.
    ProcessDeviceFolder() { setenv("VARNEL_DOSDEVICES", folder.Path().c_str(), 1); }
};

} // namespace

const std::string& DeviceFolder::Path()
{
    static const ProcessDeviceFolder instance; // made on first use, removed when the process exits
    return instance.folder.Path();
}

void DeviceFolder::Link(const std::string& entry, const std::string& target)
{
    std::string link = Path() + "/" + entry;
    ::unlink(link.c_str());
    if (::symlink(target.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + link);
}

// A missing entry is ignored, since the result of unlink is not checked.
void DeviceFolder::Unlink(const std::string& entry) { ::unlink((Path() + "/" + entry).c_str()); }

} // namespace support
