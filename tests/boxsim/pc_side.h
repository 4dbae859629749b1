// The PC's end of the line for the box's own tests: the pty slave, opened with plain POSIX calls.
#pragma once

#include "support/boxsim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace boxtest {

using support::Bytes;

inline Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes BigEndianSum(const Bytes& data)
{
    std::uint32_t sum = 0;
    for (auto b : data)
        sum += b;
    return B({int(sum >> 24), int(sum >> 16) & 0xFF, int(sum >> 8) & 0xFF, int(sum & 0xFF)});
}

inline Bytes LittleEndianSum(const Bytes& data)
{
    std::uint32_t sum = 0;
    for (auto b : data)
        sum += b;
    return B({int(sum & 0xFF), int(sum >> 8) & 0xFF, int(sum >> 16) & 0xFF});
}

class PcSide {
public:
    explicit PcSide(const std::string& slavePath)
        : m_fd(::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0) << slavePath;
    }
    ~PcSide() { ::close(m_fd); }
    PcSide(const PcSide&) = delete;
    PcSide& operator=(const PcSide&) = delete;

    void Send(const Bytes& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            pollfd pfd{m_fd, POLLOUT, 0};
            ::poll(&pfd, 1, 10);
        }
    }

    // What one read returns once bytes are there (empty after timeoutMs of silence). Like the program, it
    // reads a moment after the bytes came, so the box sees them queued before they are taken.
    Bytes Chunk(int timeoutMs = 10000)
    {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            return {};
        ::usleep(5000);
        std::uint8_t buf[4096];
        ssize_t n = ::read(m_fd, buf, sizeof buf);
        return n > 0 ? Bytes(buf, buf + n) : Bytes{};
    }

    // Exactly `count` bytes, gathered over as many reads as it takes (fewer on time-out), a moment after each arrival.
    Bytes Read(std::size_t count, int timeoutMs = 10000)
    {
        Bytes out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, 10) <= 0)
                continue;
            ::usleep(5000);
            std::uint8_t buf[4096];
            ssize_t n = ::read(m_fd, buf, std::min(sizeof buf, count - out.size()));
            if (n > 0)
                out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

private:
    int m_fd;
};

} // namespace boxtest
