/*
 * Implements the box's end of the serial line on the nonblocking pty master. Writes and reads each
 * pass through a token-bucket Pacer; bytes read land in a queue that Fill, Pop and Take serve
 * from. Every wait runs in slices of at most 10 ms that check the stop flag, so Stop ends any wait
 * with a Stopped halt. When the slave descriptor is known, the box can also tell whether the PC
 * has read what it sent, which AwaitRead and Separate use to time chunks.
 */
#include "support/boxsim_line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

// The burst is 10 ms worth of bytes but never below one: 9600 bytes per second give 96 tokens, 50
// give 1; the bucket starts full.
Pacer::Pacer(unsigned rate)
    : m_rate(rate), m_burst(std::max(1.0, rate / 100.0)), m_tokens(m_burst), m_last(Clock::now())
{
}

void Pacer::Refill()
{
    auto now = Clock::now();
    double seconds = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    // Tokens grow with elapsed time at the rate and are capped at the burst, so a long idle spell
    // allows at most one burst.
    m_tokens = std::min(m_burst, m_tokens + seconds * m_rate);
}

std::size_t Pacer::Grant(std::size_t want)
{
    if (m_rate == 0)
        return want;
    Refill();
    // Only whole tokens are granted; with 0.7 tokens left nothing passes.
    auto granted = std::min(want, static_cast<std::size_t>(m_tokens));
    m_tokens -= static_cast<double>(granted);
    return granted;
}

void Pacer::Refund(std::size_t unused)
{
    if (m_rate != 0)
        m_tokens = std::min(m_burst, m_tokens + static_cast<double>(unused));
}

int Pacer::MsUntilNext() const
{
    if (m_rate == 0 || m_tokens >= 1.0)
        return 0;
    // Time until the bucket holds one whole token, at least 1 ms: 0.4 tokens at 9600 per second
    // give ceil(0.0625), so 1.
    return std::max(1, static_cast<int>(std::ceil((1.0 - m_tokens) * 1000.0 / m_rate)));
}

BoxLine::BoxLine(int fd, int slaveFd, unsigned rate, int readWaitMs, const std::atomic<bool>& stop, Sink onRead,
                 Sink onWrite)
    : m_fd(fd), m_slaveFd(slaveFd), m_readWaitMs(readWaitMs), m_stop(stop), m_onRead(std::move(onRead)),
      m_onWrite(std::move(onWrite)), m_readPace(rate), m_writePace(rate)
{
    // Nonblocking mode makes read and write return at once, so the loops below wait in poll and
    // can check the stop flag between tries.
    int flags = fcntl(m_fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK))
        fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
}

void BoxLine::CheckStop() const
{
    if (m_stop.load())
        throw BoxHalt{BoxHalt::Stopped, "stopped"};
}

void BoxLine::Sleep(int ms)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        CheckStop();
        int left = MsLeft(deadline);
        if (left <= 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
    }
}

void BoxLine::Write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        CheckStop();
        std::size_t granted = m_writePace.Grant(size);
        // Granted is 0 only with less than one token, so MsUntilNext is at least 1 here and the
        // sleep lies between 1 and 10 ms.
        if (granted == 0) {
            Sleep(std::min(m_writePace.MsUntilNext(), 10));
            continue;
        }
        while (granted > 0) {
            ssize_t n = ::write(m_fd, data, granted);
            if (n > 0) {
                m_onWrite(data, static_cast<std::size_t>(n));
                data += n;
                size -= static_cast<std::size_t>(n);
                granted -= static_cast<std::size_t>(n);
                continue;
            }
            // EAGAIN and EINTR are retried after a short poll for room; any other error halts the
            // session as Broken.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw BoxHalt{BoxHalt::Broken, std::string("write to the line failed: ") + std::strerror(errno)};
            CheckStop();
            pollfd pfd{m_fd, POLLOUT, 0};
            poll(&pfd, 1, 10);
        }
    }
}

bool BoxLine::UnreadAtPc() const
{
    if (m_slaveFd < 0)
        return false;
    // A poll of the PC's side first hands it what the kernel still carries from the box's side (its input
    // count alone misses those bytes); then the count is exact: sent and not yet read.
    pollfd pfd{m_slaveFd, POLLIN, 0};
    poll(&pfd, 1, 0);
    int queued = 0;
    return ioctl(m_slaveFd, FIONREAD, &queued) == 0 && queued > 0;
}

bool BoxLine::Drained() const { return !UnreadAtPc(); }

void BoxLine::AwaitRead()
{
    if (m_slaveFd < 0)
        return;
    auto readBy = Clock::now() + std::chrono::milliseconds(m_readWaitMs);
    // Bounded by readWaitMs: a PC that does not read delays the box by at most that much, after
    // which it goes on anyway.
    while (UnreadAtPc() && MsLeft(readBy) > 0)
        Sleep(1);
}

void BoxLine::Separate(int gapMs)
{
    auto start = Clock::now();
    AwaitRead();
    // The gap counts from the call, so time spent in AwaitRead counts toward it: with a gap of 20
    // ms and 15 ms of waiting, it sleeps 5 ms more.
    Sleep(MsLeft(start + std::chrono::milliseconds(gapMs)));
}

bool BoxLine::ReadOnce(int waitMs)
{
    pollfd pfd{m_fd, POLLIN, 0};
    if (poll(&pfd, 1, waitMs) <= 0 || !(pfd.revents & POLLIN)) {
        // When poll reports a hang-up or an error it returns at once; sleeping out the wait keeps
        // the callers' 10 ms loops from spinning.
        if (pfd.revents & (POLLHUP | POLLERR))
            Sleep(waitMs); // no reader on the slave side: nothing to read
        return false;
    }
    std::uint8_t buf[4096];
    std::size_t granted = m_readPace.Grant(sizeof buf);
    if (granted == 0) {
        Sleep(std::min(std::max(m_readPace.MsUntilNext(), 1), std::max(waitMs, 1)));
        return false;
    }
    ssize_t n = ::read(m_fd, buf, granted);
    // Tokens granted beyond what the read returned are given back, so a short or failed read does
    // not slow the line.
    m_readPace.Refund(granted - static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n <= 0)
        return false;
    m_in.insert(m_in.end(), buf, buf + n);
    m_onRead(buf, static_cast<std::size_t>(n));
    return true;
}

bool BoxLine::Fill(int timeoutMs)
{
    if (!m_in.empty())
        return true;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        CheckStop();
        // The wait is cut into 10 ms slices so the stop flag is checked between them; a timeoutMs
        // of 0 still tries one poll.
        if (ReadOnce(std::min(MsLeft(deadline), 10)))
            return true;
        if (MsLeft(deadline) <= 0)
            return false;
    }
}

std::uint8_t BoxLine::Pop()
{
    std::uint8_t b = m_in.front();
    m_in.pop_front();
    return b;
}

std::uint8_t BoxLine::Take(int timeoutMs, const std::string& what)
{
    if (!Fill(timeoutMs))
        throw BoxHalt{BoxHalt::PeerQuiet, "the PC sent no " + what};
    return Pop();
}

std::vector<std::uint8_t> BoxLine::Take(std::size_t count, int timeoutMs, const std::string& what)
{
    std::vector<std::uint8_t> out;
    out.reserve(count);
    while (out.size() < count) {
        // Each Fill gets the full time-out again, so the limit applies to a gap in the PC's bytes,
        // not to the whole count.
        if (!Fill(timeoutMs))
            throw BoxHalt{BoxHalt::PeerQuiet, "the PC stopped after " + std::to_string(out.size()) + " of " +
                                                  std::to_string(count) + " bytes of " + what};
        while (!m_in.empty() && out.size() < count)
            out.push_back(Pop());
    }
    return out;
}

} // namespace support
