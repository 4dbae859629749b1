// The POSIX side of the Windows Sockets names: a table of socket handles over BSD sockets.
// Internal to the platform layer. It uses neutral types only, so that winsock.cpp can include
// it without the POSIX headers, whose names clash with the Windows ones.
// Results below zero are -errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sockets {

enum class Kind { Stream, Datagram };
enum class Option { ReuseAddress, Broadcast, KeepAlive, ReceiveBuffer, SendBuffer, Type };
enum class Direction { Receive, Send, Both };

// An IPv4 endpoint; port and address in network byte order, as they sit in a sockaddr_in.
struct Endpoint {
    std::uint16_t port = 0;
    std::uint32_t address = 0;
};

// Handles are never negative and not reused soon after a close.
int Create(Kind kind);
// Ends the handle; calls that block on it in other threads return at once with -EINTR.
int Close(int handle);
// In non-blocking mode a call that would wait gives -EAGAIN (a send: the count it could queue).
int SetNonBlocking(int handle, bool on);
int Shutdown(int handle, Direction direction);
int SetOption(int handle, Option option, int value);
int GetOption(int handle, Option option, int* value);
int Bind(int handle, const Endpoint& local);
int Listen(int handle, int backlog);
// Blocking; gives the new handle.
int Accept(int handle, Endpoint* peer);
// A blocking connect that the peer never answers gives up after this long, as the original platform's
// does after its retries, not after the minutes that Linux would try.
constexpr int kConnectLimitMs = 21000;
// Connects; on a blocking handle waits at most kConnectLimitMs.
int Connect(int handle, const Endpoint& remote);
// The two halves of Connect, for a caller that waits in its own way: BeginConnect gives 0 when the
// connection is made, -EINPROGRESS while it is under way on a blocking handle (-EWOULDBLOCK on a
// non-blocking one), or the failure; FinishConnect waits at most timeoutMs for it and gives 0, the failure,
// -ETIMEDOUT while it is still under way, or -EINTR / -ENOTSOCK once the handle was closed.
int BeginConnect(int handle, const Endpoint& remote);
int FinishConnect(int handle, int timeoutMs);
// Blocking until every byte is queued; `to` may be null. Gives the count sent.
long Send(int handle, const void* data, std::size_t size, bool outOfBand, const Endpoint* to);
// Blocking until something arrives; `from` may be null. Gives the count received, 0 at the stream's end.
long Receive(int handle, void* buffer, std::size_t size, bool peek, bool outOfBand, Endpoint* from);
int PeerName(int handle, Endpoint* peer);
int SocketName(int handle, Endpoint* local);

struct PollItem {
    int handle = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool wantExcept = false;
    bool readable = false;
    bool writable = false;
    bool exceptional = false;
};
// Waits until one item is ready; timeoutMs below zero waits without limit. Gives the number of
// ready items, 0 on time-out; -ENOTSOCK for a handle that is not open, -EINTR when one is closed
// during the wait.
int Poll(PollItem* items, std::size_t count, int timeoutMs);

// Look-ups. Their failures are these codes, not errno values.
enum class LookupError { None, HostNotFound, TryAgain, NoRecovery, NoData };
struct HostInfo {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::uint32_t> addresses; // network byte order
};
struct ServiceInfo {
    std::string name;
    std::vector<std::string> aliases;
    std::uint16_t port = 0; // network byte order
    std::string protocol;
};
int HostName(std::string* name);

// An IPv4 address of one of this machine's network interfaces, in network byte order.
struct InterfaceAddress {
    std::uint32_t address = 0;
    bool up = false;
    bool loopback = false;
    bool running = false; // up with a carrier
};
// Every IPv4 address of this machine's interfaces, in interface order.
std::vector<InterfaceAddress> InterfaceAddresses();
// The addresses that this machine's own host name resolves to, those of the interfaces that are up:
// routable addresses of running interfaces first, then link-local ones (169.254/16) of running
// interfaces, then those of interfaces without a carrier, each group in interface order; loopback ones
// only when there is no other, and 127.0.0.1 when there is none at all.
std::vector<std::uint32_t> OrderLocalAddresses(const std::vector<InterfaceAddress>& interfaces);

LookupError LookUpHost(const char* name, HostInfo* info);
LookupError LookUpService(const char* name, const char* protocol, ServiceInfo* info);
// Dotted IPv4 text in network byte order; 0xFFFFFFFF when it is not one.
std::uint32_t ParseDotted(const char* text);

} // namespace platform::sockets
