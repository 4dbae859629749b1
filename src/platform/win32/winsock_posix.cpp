// Socket handles over BSD sockets. Every descriptor is non-blocking; a blocking call waits in
// poll together with the handle's wake-up descriptor, so that a close on another thread ends it
// at once, whatever the kernel does for a closed or shut-down descriptor.
#include "win32/winsock_posix.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::sockets {
namespace {

// Holds one socket: the kernel descriptor, an eventfd used only to wake waiters, and flags that
// other threads read without the table's lock. The destructor closes both descriptors, so they
// stay open while any EntryPtr copy lives.
struct Entry {
    Entry(int socketFd, int eventFd) : fd(socketFd), wakeFd(eventFd) {}
    ~Entry()
    {
        ::close(fd);
        ::close(wakeFd);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    const int fd;
    const int wakeFd;
    // Set once by Close before its wake-up write; Blocking and WaitReady test it before each
    // attempt, so no new wait starts after a close.
    std::atomic<bool> closed{false};
    // Set by Shutdown for the receive or both directions; Blocking then returns its whenShut value
    // instead of waiting for input.
    std::atomic<bool> receiveShut{false};
    // Set by SetNonBlocking; when true, Blocking returns -EAGAIN at once where it would otherwise
    // wait.
    std::atomic<bool> nonBlocking{false};
};

using EntryPtr = std::shared_ptr<Entry>;

// Maps integer handles to entries under one mutex. Lookups hand out shared references, so a Remove
// while another thread still uses the entry leaves it alive until that thread lets go.
class Table {
public:
    int Add(EntryPtr entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Skips numbers still held after a wrap, so a live handle is never given out twice; e.g.
        // if 0x100 is still open when the counter comes back to it, the next handle is 0x104.
        while (m_entries.count(m_next) != 0)
            Advance();
        int handle = m_next;
        Advance();
        m_entries.emplace(handle, std::move(entry));
        return handle;
    }

    EntryPtr Find(int handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(handle);
        return it == m_entries.end() ? nullptr : it->second;
    }

    EntryPtr Remove(int handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(handle);
        if (it == m_entries.end())
            return nullptr;
        // Moves the reference out before erasing, so the caller takes over the table's ownership
        // and the descriptors are closed only when that reference is dropped outside the lock.
        EntryPtr entry = std::move(it->second);
        m_entries.erase(it);
        return entry;
    }

private:
    // Handles go up in steps of 4 and wrap long before the int range ends.
    void Advance()
    {
        // Every handle is a multiple of 4 from 0x100: 0x100, 0x104, 0x108, and back to 0x100 once
        // the counter passes 0x3FFFFFF0.
        m_next += 4;
        if (m_next > 0x3FFFFFF0)
            m_next = kFirst;
    }

    static constexpr int kFirst = 0x100;
    std::mutex m_mutex;
    std::unordered_map<int, EntryPtr> m_entries;
    int m_next = kFirst;
};

// Never destroyed: sockets may outlive main on threads that still run.
Table& Sockets()
{
    static Table* table = new Table;
    return *table;
}

// Gives the socket descriptor its wake-up eventfd and a table handle. Returns the handle or a
// negative errno; fd is owned from here on and closed on each failure path, so callers must not
// close it themselves.
int Register(int fd)
{
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        // Saved before close, which may overwrite errno.
        int err = errno;
        ::close(fd);
        return -err;
    }
    try {
        return Sockets().Add(std::make_shared<Entry>(fd, wakeFd));
    } catch (...) {
        ::close(fd);
        ::close(wakeFd);
        // An allocation failure in make_shared or the map insertion becomes -ENOMEM after both
        // descriptors are closed.
        return -ENOMEM;
    }
}

// Endpoint fields are copied as they stand, so port and address must already be in the network
// byte order sockaddr_in holds.
sockaddr_in ToSockaddr(const Endpoint& endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = endpoint.port;
    address.sin_addr.s_addr = endpoint.address;
    return address;
}

void FromSockaddr(const sockaddr_in& address, Endpoint* endpoint)
{
    // A null endpoint means the caller wants no address; nothing is written then.
    if (endpoint) {
        endpoint->port = address.sin_port;
        endpoint->address = address.sin_addr.s_addr;
    }
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamps a passed deadline to 0, because a negative timeout would make poll wait without
    // limit.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Polls `fds` (the wake-up descriptors among them); timeoutMs below zero: no limit.
int PollUntil(pollfd* fds, nfds_t count, int timeoutMs)
{
    // The deadline is fixed once, so a retry after EINTR gets only what is left: a 500 ms wait
    // interrupted at 200 ms polls again for about 300 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int r = ::poll(fds, count, timeoutMs < 0 ? -1 : RemainingMs(deadline));
        if (r >= 0 || errno != EINTR)
            return r < 0 ? -errno : r;
    }
}

// Waits until the descriptor shows `events`, at most timeoutMs (below zero: no limit). 1: ready;
// -EINTR: the handle was closed; -ETIMEDOUT: the time ran out.
int WaitReady(const Entry& entry, short events, int timeoutMs = -1)
{
    pollfd fds[2] = {{entry.fd, events, 0}, {entry.wakeFd, POLLIN, 0}};
    // The eventfd counter is never read, so once Close writes it, it stays readable and every
    // later poll returns at once; this check skips even that system call.
    if (entry.closed.load())
        return -EINTR;
    int r = PollUntil(fds, 2, timeoutMs);
    if (r < 0)
        return r;
    if (r == 0)
        return -ETIMEDOUT;
    // A wake-up wins over socket readiness in the same poll, so a closed handle reports -EINTR
    // even if data arrived.
    return fds[1].revents != 0 ? -EINTR : 1;
}

// Repeats a non-blocking call until it does not need to wait. `whenShut` is the result once the
// receiving side is shut down, where a kernel may report readiness and still have nothing.
template <typename Call>
long Blocking(Entry& entry, short events, long whenShut, Call call)
{
    for (;;) {
        if (entry.closed.load())
            return -EINTR;
        // The call must be a non-blocking attempt that sets errno on failure; trying it first
        // takes data already queued without polling.
        long r = call();
        if (r >= 0)
            return r;
        int err = errno;
        if (err == EINTR)
            continue;
        if (err != EAGAIN && err != EWOULDBLOCK)
            return -err;
        // Only for input waits: after a receive shutdown the kernel may keep reporting readiness
        // with nothing to read, so polling and retrying would repeat without end.
        if ((events & POLLIN) && entry.receiveShut.load())
            return whenShut;
        if (entry.nonBlocking.load())
            return -EAGAIN;
        // After readiness the loop retries the call; a wake-up, timeout or poll failure ends it
        // with that negative code.
        int w = WaitReady(entry, events);
        if (w < 0)
            return w;
    }
}

// Maps the portable option to its SOL_SOCKET name; false for any value outside the listed cases.
bool NativeOption(Option option, int* name)
{
    switch (option) {
    case Option::ReuseAddress: *name = SO_REUSEADDR; return true;
    case Option::Broadcast: *name = SO_BROADCAST; return true;
    case Option::KeepAlive: *name = SO_KEEPALIVE; return true;
    case Option::ReceiveBuffer: *name = SO_RCVBUF; return true;
    case Option::SendBuffer: *name = SO_SNDBUF; return true;
    case Option::Type: *name = SO_TYPE; return true;
    }
    return false;
}

// Maps the h_errno-style code from gethostbyname_r; HOST_NOT_FOUND and any unknown code both give
// HostNotFound.
LookupError FromHostError(int code)
{
    switch (code) {
    case TRY_AGAIN: return LookupError::TryAgain;
    case NO_RECOVERY: return LookupError::NoRecovery;
    case NO_DATA: return LookupError::NoData;
    default: return LookupError::HostNotFound;
    }
}

// Copies a null-terminated array of C strings; a null array gives an empty vector.
std::vector<std::string> CopyList(char** list)
{
    std::vector<std::string> out;
    for (; list && *list; ++list)
        out.emplace_back(*list);
    return out;
}

// The socket's endpoint that `call` (::getpeername or ::getsockname) gives.
int EndpointThrough(int handle, Endpoint* endpoint, int (*call)(int, sockaddr*, socklen_t*))
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // length goes in as the buffer size and comes back as the address size; the buffer holds an
    // IPv4 address, the family Create uses.
    if (call(entry->fd, reinterpret_cast<sockaddr*>(&address), &length) < 0)
        return -errno;
    FromSockaddr(address, endpoint);
    return 0;
}

} // namespace

// Returns a handle above zero or a negative errno. The kernel descriptor is always non-blocking;
// blocking behaviour comes from Blocking and WaitReady.
int Create(Kind kind)
{
    int type = (kind == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0)
        return -errno;
    return Register(fd);
}

int Close(int handle)
{
    // Removing first stops any new Find from reaching the entry; calls already holding a reference
    // keep it.
    EntryPtr entry = Sockets().Remove(handle);
    if (!entry)
        return -ENOTSOCK;
    entry->closed.store(true);
    // Written after the flag, so a waiter woken by it, or one that starts later, ends with -EINTR.
    eventfd_write(entry->wakeFd, 1);
    // The descriptors close with the last reference, when the calls that still use them return.
    return 0;
}

int SetNonBlocking(int handle, bool on)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    // Only the flag changes; the kernel descriptor stays non-blocking either way.
    entry->nonBlocking.store(on);
    return 0;
}

int Shutdown(int handle, Direction direction)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    int how = direction == Direction::Receive ? SHUT_RD : direction == Direction::Send ? SHUT_WR : SHUT_RDWR;
    // Receive and both directions mark the entry, so a waiting Accept or Receive returns its
    // whenShut value on its next retry instead of waiting again.
    if (direction != Direction::Send)
        entry->receiveShut.store(true);
    return ::shutdown(entry->fd, how) < 0 ? -errno : 0;
}

int SetOption(int handle, Option option, int value)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    int name = 0;
    // Type can be read but not set, so it is refused like an unknown option.
    if (option == Option::Type || !NativeOption(option, &name))
        return -ENOPROTOOPT;
    return ::setsockopt(entry->fd, SOL_SOCKET, name, &value, sizeof value) < 0 ? -errno : 0;
}

int GetOption(int handle, Option option, int* value)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    int name = 0;
    if (!NativeOption(option, &name))
        return -ENOPROTOOPT;
    int native = 0;
    socklen_t length = sizeof native;
    if (::getsockopt(entry->fd, SOL_SOCKET, name, &native, &length) < 0)
        return -errno;
    // SOCK_STREAM becomes Kind::Stream, every other kernel type Kind::Datagram.
    if (option == Option::Type)
        native = static_cast<int>(native == SOCK_STREAM ? Kind::Stream : Kind::Datagram);
    *value = native;
    return 0;
}

int Bind(int handle, const Endpoint& local)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    // Windows binds a stream socket to a port that only connections still use (accepted from a
    // listener that is gone, or closing); Linux does so with SO_REUSEADDR, which still refuses a
    // second listener on the port.
    int type = 0;
    socklen_t typeLength = sizeof type;
    // Only stream sockets get SO_REUSEADDR; a failure of getsockopt or setsockopt here is ignored
    // and the bind still runs.
    if (::getsockopt(entry->fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM) {
        int on = 1;
        ::setsockopt(entry->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address = ToSockaddr(local);
    return ::bind(entry->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ? -errno : 0;
}

int Listen(int handle, int backlog)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    return ::listen(entry->fd, backlog) < 0 ? -errno : 0;
}

int Accept(int handle, Endpoint* peer)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    sockaddr_in address{};
    // -EINVAL once the receive side is shut; length is reset on each attempt because accept4
    // overwrites it.
    long fd = Blocking(*entry, POLLIN, -EINVAL, [&] {
        socklen_t length = sizeof address;
        return static_cast<long>(
            ::accept4(entry->fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    });
    if (fd < 0)
        return static_cast<int>(fd);
    FromSockaddr(address, peer);
    // The accepted descriptor gets its own entry and handle, and is non-blocking like every other.
    return Register(static_cast<int>(fd));
}

int Connect(int handle, const Endpoint& remote)
{
    int r = BeginConnect(handle, remote);
    // Only an in-progress connect is waited for; 0, -EWOULDBLOCK for a non-blocking handle, and
    // other errors pass through unchanged.
    return r == -EINPROGRESS ? FinishConnect(handle, kConnectLimitMs) : r;
}

int BeginConnect(int handle, const Endpoint& remote)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    sockaddr_in address = ToSockaddr(remote);
    if (::connect(entry->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return 0;
    // EINTR counts as in progress, since an interrupted connect goes on in the background.
    if (errno != EINPROGRESS && errno != EINTR)
        return -errno;
    // A non-blocking handle gets -EWOULDBLOCK, the code the header gives for a call that would
    // wait; a blocking one gets -EINPROGRESS so Connect waits.
    return entry->nonBlocking.load() ? -EWOULDBLOCK : -EINPROGRESS;
}

int FinishConnect(int handle, int timeoutMs)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    // Writability marks the end of the attempt, success or failure; SO_ERROR then tells which.
    int w = WaitReady(*entry, POLLOUT, timeoutMs);
    if (w < 0)
        return w;
    int err = 0;
    socklen_t length = sizeof err;
    if (::getsockopt(entry->fd, SOL_SOCKET, SO_ERROR, &err, &length) < 0)
        return -errno;
    // SO_ERROR holds a positive errno, returned negated: ECONNREFUSED becomes -ECONNREFUSED.
    return err != 0 ? -err : 0;
}

long Send(int handle, const void* data, std::size_t size, bool outOfBand, const Endpoint* to)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    sockaddr_in address{};
    if (to)
        address = ToSockaddr(*to);
    // MSG_NOSIGNAL keeps a send on a broken connection from raising SIGPIPE; the error comes back
    // as -EPIPE instead.
    const int flags = MSG_DONTWAIT | MSG_NOSIGNAL | (outOfBand ? MSG_OOB : 0);
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    // Loops until every byte is queued. A size of 0 still makes one call, which returns 0 and ends
    // the loop.
    do {
        long r = Blocking(*entry, POLLOUT, -EPIPE, [&] {
            return static_cast<long>(to ? ::sendto(entry->fd, bytes + done, size - done, flags,
                                                   reinterpret_cast<const sockaddr*>(&address), sizeof address)
                                        : ::send(entry->fd, bytes + done, size - done, flags));
        });
        if (r < 0)
            return done > 0 ? static_cast<long>(done) : r;
        done += static_cast<std::size_t>(r);
    } while (done < size);
    return static_cast<long>(done);
}

long Receive(int handle, void* buffer, std::size_t size, bool peek, bool outOfBand, Endpoint* from)
{
    EntryPtr entry = Sockets().Find(handle);
    if (!entry)
        return -ENOTSOCK;
    const int flags = MSG_DONTWAIT | (peek ? MSG_PEEK : 0) | (outOfBand ? MSG_OOB : 0);
    sockaddr_in address{};
    iovec part{buffer, size};
    msghdr message{};
    // 0 after a receive shutdown, the same result as end of stream.
    long r = Blocking(*entry, POLLIN, 0, [&] {
        // Rebuilt before each attempt, because recvmsg writes msg_namelen and msg_flags back.
        message = msghdr{};
        message.msg_name = &address;
        message.msg_namelen = sizeof address;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        return static_cast<long>(::recvmsg(entry->fd, &message, flags));
    });
    if (r < 0)
        return r;
    FromSockaddr(address, from);
    // A datagram longer than the buffer fills it and still fails, as on Windows.
    return (message.msg_flags & MSG_TRUNC) ? -EMSGSIZE : r;
}

int PeerName(int handle, Endpoint* peer) { return EndpointThrough(handle, peer, ::getpeername); }

int SocketName(int handle, Endpoint* local) { return EndpointThrough(handle, local, ::getsockname); }

int Poll(PollItem* items, std::size_t count, int timeoutMs)
{
    // Holds references for the whole call, so a concurrent Close cannot close the descriptors
    // under poll.
    std::vector<EntryPtr> entries(count);
    // The first count slots hold the sockets, the next count their wake descriptors: for two
    // items, fds[0] and fds[1] are sockets and fds[2] and fds[3] the wake-ups.
    std::vector<pollfd> fds(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        entries[i] = Sockets().Find(items[i].handle);
        if (!entries[i] || entries[i]->closed.load())
            return -ENOTSOCK;
        short events = static_cast<short>((items[i].wantRead ? POLLIN : 0) | (items[i].wantWrite ? POLLOUT : 0) |
                                          (items[i].wantExcept ? POLLPRI : 0));
        fds[i] = {entries[i]->fd, events, 0};
        fds[count + i] = {entries[i]->wakeFd, POLLIN, 0};
    }
    int r = PollUntil(fds.data(), fds.size(), timeoutMs);
    if (r < 0)
        return r;
    int ready = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A close of any listed handle during the wait fails the whole call with -EINTR; items
        // from that one onward keep their old flags.
        if (fds[count + i].revents != 0)
            return -EINTR;
        const short revents = fds[i].revents;
        // A failed or hung-up socket counts as ready, so that the next call reports what happened.
        const bool broken = (revents & (POLLERR | POLLHUP)) != 0;
        items[i].readable = items[i].wantRead && ((revents & POLLIN) || broken);
        items[i].writable = items[i].wantWrite && ((revents & POLLOUT) || broken);
        // POLLPRI reports urgent data; errors and hang-ups do not count as exceptional.
        items[i].exceptional = items[i].wantExcept && (revents & POLLPRI);
        if (items[i].readable || items[i].writable || items[i].exceptional)
            ++ready;
    }
    // Counts items, not events: a socket both readable and writable counts once.
    return ready;
}

int HostName(std::string* name)
{
    // One byte more than passed, so the zeroed last byte ends the name even if gethostname
    // truncates without a terminator.
    char buffer[256 + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) < 0)
        return -errno;
    *name = buffer;
    return 0;
}

std::vector<InterfaceAddress> InterfaceAddresses()
{
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    // A failure gives an empty list, the same as having no IPv4 interfaces.
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // ifa_addr can be null for an interface without an address; only IPv4 entries are kept.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceAddress a;
        a.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        a.up = (i->ifa_flags & IFF_UP) != 0;
        a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        a.running = (i->ifa_flags & IFF_RUNNING) != 0;
        out.push_back(a);
    }
    ::freeifaddrs(list);
    return out;
}

std::vector<std::uint32_t> OrderLocalAddresses(const std::vector<InterfaceAddress>& interfaces)
{
    // Addresses are in network order, hence ntohl before testing the leading byte; 127.x.x.x
    // counts as loopback even without the interface flag.
    auto isLoopback = [](const InterfaceAddress& a) { return a.loopback || (ntohl(a.address) >> 24) == 127; };
    // The top two bytes 0xA9FE are 169.254, the link-local range.
    auto isLinkLocal = [](const InterfaceAddress& a) { return (ntohl(a.address) >> 16) == 0xA9FE; };
    // Routable and running, link-local and running, without a carrier; loopback apart.
    std::vector<std::uint32_t> groups[3], loopbacks;
    for (const InterfaceAddress& a : interfaces) {
        if (!a.up)
            continue;
        if (isLoopback(a))
            loopbacks.push_back(a.address);
        else
            groups[!a.running ? 2 : isLinkLocal(a) ? 1 : 0].push_back(a.address);
    }
    std::vector<std::uint32_t> ordered;
    for (const auto& group : groups)
        ordered.insert(ordered.end(), group.begin(), group.end());
    if (!ordered.empty())
        return ordered;
    if (!loopbacks.empty())
        return loopbacks;
    // With no up interface at all, the loopback address in network order is the single result.
    return {htonl(INADDR_LOOPBACK)};
}

LookupError LookUpHost(const char* name, HostInfo* info)
{
    std::vector<char> work(1024);
    for (;;) {
        hostent host{};
        hostent* result = nullptr;
        int code = 0;
        int r = ::gethostbyname_r(name, &host, work.data(), work.size(), &result, &code);
        // ERANGE means the buffer was too small; it doubles from 1 KiB, and once it reaches 1 MiB
        // a further ERANGE is returned as a failure through FromHostError.
        if (r == ERANGE && work.size() < (1u << 20)) {
            work.resize(work.size() * 2);
            continue;
        }
        if (r != 0 || result == nullptr)
            return FromHostError(code);
        info->name = host.h_name ? host.h_name : "";
        info->aliases = CopyList(host.h_aliases);
        info->addresses.clear();
        // Only 4-byte IPv4 addresses are copied, still in network order; another family leaves the
        // list empty but still succeeds.
        if (host.h_addrtype == AF_INET && host.h_length == 4) {
            for (char** a = host.h_addr_list; a && *a; ++a) {
                std::uint32_t value;
                // memcpy because each list entry is a char pointer with no alignment guarantee for
                // a 32-bit read.
                std::memcpy(&value, *a, 4);
                info->addresses.push_back(value);
            }
        }
        return LookupError::None;
    }
}

LookupError LookUpService(const char* name, const char* protocol, ServiceInfo* info)
{
    std::vector<char> work(1024);
    for (;;) {
        servent service{};
        servent* result = nullptr;
        // getservbyname_r returns its error number rather than setting errno; the buffer grows as
        // in LookUpHost.
        int r = ::getservbyname_r(name, protocol, &service, work.data(), work.size(), &result);
        if (r == ERANGE && work.size() < (1u << 20)) {
            work.resize(work.size() * 2);
            continue;
        }
        // An unknown service and every other failure both give NoData.
        if (r != 0 || result == nullptr)
            return LookupError::NoData;
        info->name = service.s_name ? service.s_name : "";
        info->aliases = CopyList(service.s_aliases);
        // s_port is kept in network order, as the header's servent holds it.
        info->port = static_cast<std::uint16_t>(service.s_port);
        info->protocol = service.s_proto ? service.s_proto : "";
        return LookupError::None;
    }
}

// inet_addr gives INADDR_NONE for text it cannot parse, which equals the value of 255.255.255.255.
std::uint32_t ParseDotted(const char* text) { return ::inet_addr(text); }

} // namespace platform::sockets
