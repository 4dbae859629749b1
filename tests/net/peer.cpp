/*
 * Implements the plain BSD socket peers that the socket tests use as the other end of a
 * CSocketComm, plus a few look-ups made without that layer. Each class holds one descriptor, -1
 * when closed, and the file-local helpers build endpoints, bind to a system-chosen port, read a
 * bound port back and wait for readability with poll. TcpListener::Accept hands its new descriptor
 * to a TcpPeer, which then owns and closes it, and moves pass that ownership on. LineStreams runs
 * one sending thread per peer, and AwaitEnds shuts every peer down before it joins those threads.
 */
#include "peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace nettest {
namespace {

// Converts the host-order address and port to network order; the zero-initialisation leaves
// sin_zero cleared. Port 0 makes bind choose a port, which BoundSocket relies on.
sockaddr_in Endpoint(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

// Gives 0 for a closed descriptor or a failed getsockname, so FreeTcpPort, Port and LocalPort
// report any failure as port 0 without checking the descriptor first.
std::uint16_t BoundPort(int fd)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) < 0)
        return 0;
    return ntohs(a.sin_port);
}

// Retries poll after a signal, with the full timeout each time; false on time-out or error. A true
// result also covers end of stream and socket errors, so the recv that follows returns without
// blocking.
bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// Binds to port 0 so the system picks the port; a failed bind closes the socket, so socket and
// bind failures both give -1.
int BoundSocket(int type, std::uint32_t address)
{
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a = Endpoint(address, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Counts directory entries, which under /proc/self/fd and /proc/self/task are this process's open
// descriptors and threads; the iterator throws std::filesystem::filesystem_error if the folder
// cannot be opened.
int CountEntries(const char* folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

// Formats the most significant byte first: 0x7F000001 gives 127, 0, 0 and 1 joined by dots, the
// text compared with CSocketComm's own address text.
std::string DottedText(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

// A null protocol matches any protocol in the services database; s_port is in network order, hence
// ntohs after narrowing it to 16 bits.
std::uint16_t ServicePort(const char* name)
{
    servent* s = getservbyname(name, nullptr);
    return s ? ntohs(static_cast<std::uint16_t>(s->s_port)) : 0;
}

// The socket is closed at once, so the port is only likely to be free when the caller binds it; 0
// when the socket or the bind failed.
std::uint16_t FreeTcpPort(std::uint32_t address)
{
    int fd = BoundSocket(SOCK_STREAM, address);
    std::uint16_t port = BoundPort(fd);
    if (fd >= 0)
        close(fd);
    return port;
}

int CountOpenDescriptors() { return CountEntries("/proc/self/fd"); }

int CountThreads() { return CountEntries("/proc/self/task"); }

// Closes this peer's own descriptor before taking the other's, and sets the other to -1 so its
// destructor does not close the descriptor now owned here; the self check stops a self-move from
// closing the descriptor it keeps.
TcpPeer& TcpPeer::operator=(TcpPeer&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

// The receive buffer is set before connect because the window offered to the other end is settled
// during the handshake. Any failure closes the descriptor, so IsOpen then reports false.
bool TcpPeer::Connect(std::uint32_t address, std::uint16_t port, int receiveBuffer)
{
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd >= 0 && receiveBuffer > 0)
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a = Endpoint(address, port);
    if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return true;
    Close();
    return false;
}

// A non-blocking connect returns EINPROGRESS while the handshake runs; any other error closes the
// socket. Clearing O_NONBLOCK afterwards makes Send and Receive behave as on a peer from Connect.
bool TcpPeer::StartConnect(std::uint32_t address, std::uint16_t port)
{
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a = Endpoint(address, port);
    if (m_fd < 0 || (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS)) {
        Close();
        return false;
    }
    // Blocking from here on; the connection goes on by itself.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

// recv giving 0 (orderly close) or an error other than EINTR, such as a reset or refusal, counts
// as the end. The timeout applies afresh to each wait, so a peer that keeps sending keeps this
// loop going.
bool TcpPeer::WaitEnd(int timeoutMs)
{
    char buffer[4096];
    for (;;) {
        if (!WaitReadable(m_fd, timeoutMs))
            return false;
        ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
    }
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a send to a closed
// connection into an error instead of SIGPIPE, which ends the LineStreams threads. Size 0 gives
// true without calling send.
bool TcpPeer::Send(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(m_fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Waiting with poll first keeps recv from blocking past timeoutMs; an EINTR from recv itself comes
// back as -1 and is not retried.
long TcpPeer::Receive(void* buffer, std::size_t size, int timeoutMs)
{
    if (!WaitReadable(m_fd, timeoutMs))
        return -1;
    ssize_t n = recv(m_fd, buffer, size, 0);
    return n < 0 ? -1 : static_cast<long>(n);
}

// Each Receive gets the whole timeout, so the total wait can exceed timeoutMs while data trickles
// in; on false the bytes already read stay in the buffer.
bool TcpPeer::ReceiveAll(void* buffer, std::size_t size, int timeoutMs)
{
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        long n = Receive(p, size, timeoutMs);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::uint16_t TcpPeer::LocalPort() const { return BoundPort(m_fd); }

void TcpPeer::SetSendBuffer(int bytes) { setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes); }

// SO_LINGER on with a zero time makes close discard unsent data and send a reset instead of the
// orderly close.
void TcpPeer::Reset()
{
    if (m_fd < 0)
        return;
    linger l{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
}

// Unlike Close, the descriptor stays valid, so a thread still inside send or recv on it is woken
// with a failure; AwaitEnds calls this while its threads may still be sending.
void TcpPeer::Shutdown()
{
    if (m_fd >= 0)
        shutdown(m_fd, SHUT_RDWR);
}

void TcpPeer::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

TcpListener::~TcpListener()
{
    if (m_fd >= 0)
        close(m_fd);
}

// A receive buffer set on the listening socket is taken over by the sockets it accepts, so it is
// set before listen; a failed setsockopt is ignored.
bool TcpListener::Listen(std::uint32_t address, int receiveBuffer, int backlog)
{
    m_fd = BoundSocket(SOCK_STREAM, address);
    if (m_fd >= 0 && receiveBuffer > 0)
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    return m_fd >= 0 && listen(m_fd, backlog) == 0;
}

std::uint16_t TcpListener::Port() const { return BoundPort(m_fd); }

// Gives a closed TcpPeer when nothing arrives in time; a failed accept4 also gives -1, so IsOpen
// covers both cases.
TcpPeer TcpListener::Accept(int timeoutMs)
{
    if (!WaitReadable(m_fd, timeoutMs))
        return TcpPeer();
    return TcpPeer(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

// Asks for a backlog of 0 and then starts four connections without waiting for them; a failed
// StartConnect gives false and leaves the fillers made so far open.
bool TcpListener::ListenFull(std::uint32_t address, std::vector<TcpPeer>& fillers)
{
    if (!Listen(address, 0, 0))
        return false;
    fillers.resize(4);
    for (TcpPeer& filler : fillers) {
        if (!filler.StartConnect(address, Port()))
            return false;
    }
    // The handshakes end in the backlog.
    poll(nullptr, 0, 100);
    return true;
}

// Builds 200 lines; the explicit length 3 keeps the NUL, since the literal without it would give
// only CR and LF. Each thread resends the whole block until Send fails.
LineStreams::LineStreams(TcpPeer* first, std::size_t count) : m_first(first), m_count(count)
{
    for (int i = 0; i < 200; i++)
        m_lines += "Client >> line " + std::to_string(i) + std::string("\r\n\0", 3);
    for (TcpPeer* peer = m_first; peer != m_first + m_count; peer++)
        m_threads.emplace_back([this, peer] {
            while (peer->Send(m_lines)) {
            }
        });
}

// With 0 each WaitEnd only takes what is already there, so destruction does not hang, and the
// shutdowns still end the sending threads before the joins.
LineStreams::~LineStreams() { AwaitEnds(0); }

// Every peer is shut down whether or not it ended, so every thread stops; joinable() skips threads
// already joined, which makes the destructor's second call harmless. The peers must outlive this
// object.
std::size_t LineStreams::AwaitEnds(int timeoutMs)
{
    std::size_t ended = 0;
    for (TcpPeer* peer = m_first; peer != m_first + m_count; peer++) {
        if (peer->WaitEnd(timeoutMs))
            ended++;
        peer->Shutdown();
    }
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    return ended;
}

UdpPeer::~UdpPeer()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool UdpPeer::Bind(std::uint32_t address)
{
    m_fd = BoundSocket(SOCK_DGRAM, address);
    return m_fd >= 0;
}

std::uint16_t UdpPeer::Port() const { return BoundPort(m_fd); }

// True only when sendto reports every byte; -1 on error never matches. Size 0 sends an empty
// datagram and gives true.
bool UdpPeer::SendTo(std::uint32_t address, std::uint16_t port, const void* data, std::size_t size)
{
    sockaddr_in a = Endpoint(address, port);
    return sendto(m_fd, data, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) == static_cast<ssize_t>(size);
}

// Reads one datagram; a buffer smaller than the datagram keeps only its start and the rest is
// lost. fromPort is written only on success and when given.
long UdpPeer::ReceiveFrom(void* buffer, std::size_t size, int timeoutMs, std::uint16_t* fromPort)
{
    if (!WaitReadable(m_fd, timeoutMs))
        return -1;
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ssize_t n = recvfrom(m_fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&a), &length);
    if (n >= 0 && fromPort)
        *fromPort = ntohs(a.sin_port);
    return n < 0 ? -1 : static_cast<long>(n);
}

} // namespace nettest
