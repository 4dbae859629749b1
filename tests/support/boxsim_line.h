// The simulated box's side of the serial line: paced reads and writes on the pty master.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace support {

// Why a session stopped early; thrown through the session's script.
struct BoxHalt {
    enum Why { Stopped, Silent, HungUp, PeerQuiet, Broken } why;
    std::string text;
};

// Lets bytes through no faster than a rate (bytes per second), with a burst of about 10 ms.
class Pacer {
public:
    explicit Pacer(unsigned rate);
    // How many of `want` bytes may pass now (0 when none); an unpaced line lets all through.
    std::size_t Grant(std::size_t want);
    void Refund(std::size_t unused); // granted but not passed
    int MsUntilNext() const;

private:
    using Clock = std::chrono::steady_clock;
    void Refill();
    double m_rate;
    double m_burst;
    double m_tokens;
    Clock::time_point m_last;
};

class BoxLine {
public:
    using Sink = std::function<void(const std::uint8_t*, std::size_t)>;

    // readWaitMs bounds each wait for the PC to read what the box sent.
    BoxLine(int fd, int slaveFd, unsigned rate, int readWaitMs, const std::atomic<bool>& stop, Sink onRead,
            Sink onWrite);

    // Writes all bytes at the line rate.
    void Write(const std::uint8_t* data, std::size_t size);
    // Waits (bounded) until the PC has read everything sent.
    void AwaitRead();
    // AwaitRead, and at least gapMs since the call, so the next write is a chunk of its own.
    void Separate(int gapMs);
    // True when the PC has read everything sent (or when the box cannot tell).
    bool Drained() const;
    // Waits up to timeoutMs for at least one byte; true when bytes are waiting.
    bool Fill(int timeoutMs);
    std::size_t Pending() const { return m_in.size(); }
    std::uint8_t Front() const { return m_in.front(); }
    std::uint8_t Pop();
    // Takes one byte or exactly `count` bytes; throws PeerQuiet after timeoutMs without them.
    std::uint8_t Take(int timeoutMs, const std::string& what);
    std::vector<std::uint8_t> Take(std::size_t count, int timeoutMs, const std::string& what);
    // Sleeps, but throws Stopped at once when the session is stopped.
    void Sleep(int ms);

private:
    void CheckStop() const;
    bool UnreadAtPc() const;
    bool ReadOnce(int waitMs);

    int m_fd;
    int m_slaveFd;
    int m_readWaitMs;
    const std::atomic<bool>& m_stop;
    Sink m_onRead;
    Sink m_onWrite;
    Pacer m_readPace;
    Pacer m_writePace;
    std::deque<std::uint8_t> m_in;
};

} // namespace support
