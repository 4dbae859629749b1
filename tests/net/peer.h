// Plain BSD socket peers for the socket tests, and what the tests look up without the layer.
// Neutral types only: the test files that include it also include the Windows socket names.
// Addresses and ports are in host byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// What the tests pin this machine's own host name to, so that their traffic stays on loopback.
constexpr std::uint32_t kLocalAddress = 0x7F000001u;

std::string DottedText(std::uint32_t address);
// The registered port of a service name, 0 when there is none.
std::uint16_t ServicePort(const char* name);
// A TCP port that was free on `address` a moment ago.
std::uint16_t FreeTcpPort(std::uint32_t address);

int CountOpenDescriptors();
int CountThreads();

class TcpPeer {
public:
    TcpPeer() = default;
    explicit TcpPeer(int fd) : m_fd(fd) {}
    ~TcpPeer() { Close(); }
    TcpPeer(TcpPeer&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    TcpPeer& operator=(TcpPeer&& other) noexcept;
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // receiveBuffer: the socket's receive buffer in bytes, set before the connection (0: the default).
    bool Connect(std::uint32_t address, std::uint16_t port, int receiveBuffer = 0);
    // Begins a connection without waiting for it; true when it is under way or made.
    bool StartConnect(std::uint32_t address, std::uint16_t port);
    // Drops what comes until the connection ends (orderly, reset or refused); false when it has not
    // ended after `timeoutMs` without news.
    bool WaitEnd(int timeoutMs);
    bool Send(const void* data, std::size_t size);
    bool Send(const std::string& text) { return Send(text.data(), text.size()); }
    // Up to `size` bytes: the count, 0 at the stream's end, -1 on time-out or error.
    long Receive(void* buffer, std::size_t size, int timeoutMs);
    // Exactly `size` bytes, unless the stream ends or `timeoutMs` passes with nothing new.
    bool ReceiveAll(void* buffer, std::size_t size, int timeoutMs);
    std::uint16_t LocalPort() const;
    void SetSendBuffer(int bytes);
    // Closes with a reset: the other end's next call fails.
    void Reset();
    // Ends a send or receive blocked on another thread; the descriptor stays until Close.
    void Shutdown();
    void Close();

private:
    int m_fd = -1;
};

class TcpListener {
public:
    ~TcpListener();
    // On a port that the system chooses; receiveBuffer: that of the accepted connections (0: the default);
    // backlog: the connections it holds before it takes them (beyond, the system answers no connect).
    bool Listen(std::uint32_t address, int receiveBuffer = 0, int backlog = 8);
    std::uint16_t Port() const;
    TcpPeer Accept(int timeoutMs);
    // Listens with a backlog that `fillers` fill: a connect to it then waits until it gives up.
    bool ListenFull(std::uint32_t address, std::vector<TcpPeer>& fillers);

private:
    int m_fd = -1;
};

// Each peer sends NUL-ended lines ("Client >> line N", CR LF, NUL) again and again, on a thread of its own,
// until its send fails.
class LineStreams {
public:
    // The peers from `first` on, `count` of them.
    LineStreams(TcpPeer* first, std::size_t count);
    ~LineStreams();
    LineStreams(const LineStreams&) = delete;
    LineStreams& operator=(const LineStreams&) = delete;

    // Waits for each peer's connection to end (the other end closed it), then ends the sends; how many of
    // the connections ended within `timeoutMs` each.
    std::size_t AwaitEnds(int timeoutMs);

private:
    TcpPeer* m_first;
    std::size_t m_count;
    std::string m_lines;
    std::vector<std::thread> m_threads;
};

class UdpPeer {
public:
    ~UdpPeer();
    bool Bind(std::uint32_t address); // on a port that the system chooses
    std::uint16_t Port() const;
    bool SendTo(std::uint32_t address, std::uint16_t port, const void* data, std::size_t size);
    bool SendTo(std::uint32_t address, std::uint16_t port, const std::string& text)
    {
        return SendTo(address, port, text.data(), text.size());
    }
    // The count of one datagram, or -1 when none came within `timeoutMs`.
    long ReceiveFrom(void* buffer, std::size_t size, int timeoutMs, std::uint16_t* fromPort = nullptr);

private:
    int m_fd = -1;
};

} // namespace nettest
