// Windows Sockets calls: Windows values and structures in, the POSIX side's handles and
// endpoints out; failures land in the thread's last error as WSA codes.
#include "win32/winsock.h"

#include "win32/error.h"
#include "win32/kernel.h"
#include "win32/seams.h"
#include "win32/window_internal.h"
#include "win32/winsock_posix.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace sockets = platform::sockets;

namespace {

// How many WSAStartup calls are not yet matched by WSACleanup; atomic because any thread may call
// either.
std::atomic<int> g_startups{0};

// How often a connect on the user-interface thread looks at its socket between the messages it serves.
constexpr DWORD kConnectPollMs = 10;

// Errno values without a listed counterpart become WSAEINVAL, and several share one code: EPIPE
// and ESHUTDOWN both give WSAESHUTDOWN.
int WsaErrorFromErrno(int err)
{
    switch (err) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case EPIPE:
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

int Fail(int wsaError)
{
    // The code becomes the thread's last error, which WSAGetLastError reads back; SOCKET_ERROR is
    // returned so a call can end with `return Fail(...)`.
    SetLastError(static_cast<DWORD>(wsaError));
    return SOCKET_ERROR;
}

// A result of the POSIX side: a count or handle, or -errno.
int Result(long r)
{
    // Example: -ECONNREFUSED sets WSAECONNREFUSED and gives SOCKET_ERROR; 5 is returned as 5.
    return r < 0 ? Fail(WsaErrorFromErrno(static_cast<int>(-r))) : static_cast<int>(r);
}

bool Started()
{
    // socket, gethostbyname, getservbyname and gethostname check this; the other calls run without
    // it.
    if (g_startups.load() > 0)
        return true;
    SetLastError(WSANOTINITIALISED);
    return false;
}

int LookupWsaError(sockets::LookupError error)
{
    switch (error) {
    case sockets::LookupError::None: return 0;
    case sockets::LookupError::HostNotFound: return WSAHOST_NOT_FOUND;
    case sockets::LookupError::TryAgain: return WSATRY_AGAIN;
    case sockets::LookupError::NoRecovery: return WSANO_RECOVERY;
    case sockets::LookupError::NoData: return WSANO_DATA;
    }
    // Reached only by a value outside the listed enumerators.
    return WSANO_DATA;
}

// 0, or the WSA error for an address that is not a whole IPv4 sockaddr_in.
int ToEndpoint(const sockaddr* name, int namelen, sockets::Endpoint* endpoint)
{
    // A buffer shorter than sockaddr_in fails before the family is looked at.
    if (!name || namelen < static_cast<int>(sizeof(sockaddr_in)))
        return WSAEFAULT;
    sockaddr_in address;
    // Copied into a local, so the caller's buffer needs no particular alignment.
    std::memcpy(&address, name, sizeof address);
    if (address.sin_family != AF_INET)
        return WSAEAFNOSUPPORT;
    // Port and address are taken as they stand, so the endpoint keeps network byte order.
    endpoint->port = address.sin_port;
    endpoint->address = address.sin_addr.s_addr;
    return 0;
}

bool HasRoomForAddress(const sockaddr* name, const int* namelen)
{
    // Callers test this before the POSIX call, so nothing is written into a short buffer.
    return name && namelen && *namelen >= static_cast<int>(sizeof(sockaddr_in));
}

void FromEndpoint(const sockets::Endpoint& endpoint, sockaddr* name, int* namelen)
{
    // Zeroed so the padding is zero; the length written back is always that of sockaddr_in, even
    // for a larger buffer.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = endpoint.port;
    address.sin_addr.s_addr = endpoint.address;
    std::memcpy(name, &address, sizeof address);
    *namelen = sizeof address;
}

bool ToOption(int level, int optname, sockets::Option* option)
{
    // Only SOL_SOCKET options are mapped; callers answer anything else with WSAENOPROTOOPT.
    if (level != SOL_SOCKET)
        return false;
    switch (optname) {
    case SO_REUSEADDR: *option = sockets::Option::ReuseAddress; return true;
    case SO_BROADCAST: *option = sockets::Option::Broadcast; return true;
    case SO_KEEPALIVE: *option = sockets::Option::KeepAlive; return true;
    case SO_SNDBUF: *option = sockets::Option::SendBuffer; return true;
    case SO_RCVBUF: *option = sockets::Option::ReceiveBuffer; return true;
    case SO_TYPE: *option = sockets::Option::Type; return true;
    default: return false;
    }
}

// A null buffer passes only with length zero; a negative length never passes.
bool BufferOk(const void* buf, int len) { return len >= 0 && (buf || len == 0); }

// gethostbyname and getservbyname return pointers into storage of the calling thread, valid until its next
// call of the same function.
struct HostStorage {
    // hostent's pointers lead into these members, so all of them live in one thread_local object
    // and are refilled together.
    sockets::HostInfo info;
    std::vector<char*> aliases;
    std::vector<std::uint32_t> addresses;
    std::vector<char*> addressList;
    hostent host{};
};

struct ServiceStorage {
    sockets::ServiceInfo info;
    std::vector<char*> aliases;
    servent service{};
};

bool SameTextIgnoringCase(const std::string& a, const char* b)
{
    std::size_t n = std::strlen(b);
    // Different lengths never match; letters are compared through tolower, one byte at a time.
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The empty name and this machine's host name (in any case) name this machine.
bool IsOwnHostName(const char* name, std::string* hostName)
{
    // An unreadable host name counts as empty, so then only the empty name names this machine.
    if (sockets::HostName(hostName) < 0)
        hostName->clear();
    return name[0] == 0 || (!hostName->empty() && SameTextIgnoringCase(*hostName, name));
}

// This machine: the canonical name and aliases as the resolver knows them (or the host name itself),
// and the addresses of its interfaces, unless the host-address seam gives others.
sockets::LookupError LookUpOwnHost(const std::string& hostName, sockets::HostInfo* info)
{
    info->name = hostName;
    info->aliases.clear();
    info->addresses.clear();
    auto pinnedAddresses = platform::g_ownHostAddresses.load();
    // A non-empty list from the seam wins and is turned from host to network order; the name stays
    // hostName and there are no aliases.
    std::vector<DWORD> pinned = pinnedAddresses ? pinnedAddresses() : std::vector<DWORD>();
    if (!pinned.empty()) {
        for (DWORD address : pinned)
            info->addresses.push_back(htonl(address));
        return sockets::LookupError::None;
    }
    sockets::HostInfo resolved;
    // The resolver gives only the name and aliases; the addresses come from the interfaces in
    // either case.
    if (!hostName.empty() && sockets::LookUpHost(hostName.c_str(), &resolved) == sockets::LookupError::None) {
        info->name = resolved.name;
        info->aliases = resolved.aliases;
    }
    info->addresses = sockets::OrderLocalAddresses(sockets::InterfaceAddresses());
    return sockets::LookupError::None;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts)
{
    // Points into the strings themselves, ended by nullptr as hostent and servent lists are; valid
    // only while `texts` is unchanged.
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Keeps the members of `set` for which `ready` holds; gives how many stayed.
template <typename Ready>
int KeepReady(fd_set* set, Ready ready)
{
    if (!set)
        return 0;
    // Compacts in place, keeping order. Example: {3, 7, 9} with only 7 ready becomes {7}, fd_count
    // 1, result 1.
    UINT kept = 0;
    for (UINT i = 0; i < set->fd_count; ++i) {
        if (ready(set->fd_array[i]))
            set->fd_array[kept++] = set->fd_array[i];
    }
    set->fd_count = kept;
    return static_cast<int>(kept);
}

// getpeername and getsockname: the endpoint that `nameOf` gives, into the caller's address.
int EndpointOf(SOCKET s, sockaddr* name, int* namelen, int (*nameOf)(int, sockets::Endpoint*))
{
    // Room is checked before the POSIX side is asked; the address is written only when it answered
    // 0.
    if (!HasRoomForAddress(name, namelen))
        return Fail(WSAEFAULT);
    sockets::Endpoint endpoint;
    int r = nameOf(s, &endpoint);
    if (r == 0)
        FromEndpoint(endpoint, name, namelen);
    return Result(r);
}

} // namespace

int WSAFDIsSet(SOCKET s, fd_set* set)
{
    // A null set contains nothing.
    return set && std::find(set->fd_array, set->fd_array + set->fd_count, s) != set->fd_array + set->fd_count;
}

void WSAFDAdd(SOCKET s, fd_set* set)
{
    // A handle already present, or a full set of FD_SETSIZE, is left as it is without error.
    if (!WSAFDIsSet(s, set) && set->fd_count < FD_SETSIZE)
        set->fd_array[set->fd_count++] = s;
}

void WSAFDRemove(SOCKET s, fd_set* set)
{
    // Removes every copy of s and shrinks the count to what is left.
    SOCKET* end = std::remove(set->fd_array, set->fd_array + set->fd_count, s);
    set->fd_count = static_cast<UINT>(end - set->fd_array);
}

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData)
{
    // The failure seam makes startup fail; WSAStartup returns its error code instead of setting
    // the last error.
    if (platform::CallFails(platform::FailurePoint::WSAStartup))
        return WSASYSNOTREADY;
    if (!lpWSAData)
        return WSAEFAULT;
    // The low byte is the major version and the high byte the minor. Example: MAKEWORD(1, 1) is
    // granted as asked, MAKEWORD(3, 0) is lowered to 2.2, major 0 is refused.
    const BYTE major = LOBYTE(wVersionRequested);
    const BYTE minor = HIBYTE(wVersionRequested);
    if (major < 1)
        return WSAVERNOTSUPPORTED;
    const bool aboveHighest = major > 2 || (major == 2 && minor > 2);
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    lpWSAData->wVersion = aboveHighest ? MAKEWORD(2, 2) : wVersionRequested;
    lpWSAData->wHighVersion = MAKEWORD(2, 2);
    lpWSAData->iMaxSockets = 0;
    lpWSAData->iMaxUdpDg = 0;
    std::snprintf(lpWSAData->szDescription, sizeof lpWSAData->szDescription, "WinSock 2.0");
    std::snprintf(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
    // Only a successful startup counts, and each needs its own WSACleanup.
    g_startups.fetch_add(1);
    return 0;
}

int WSACleanup()
{
    int count = g_startups.load();
    // compare_exchange_weak reloads count when it fails, so concurrent cleanups each take one
    // start away; at zero, cleanup fails with WSANOTINITIALISED.
    while (count > 0) {
        if (g_startups.compare_exchange_weak(count, count - 1))
            return 0;
    }
    return Fail(WSANOTINITIALISED);
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

SOCKET socket(int af, int type, int protocol)
{
    if (!Started())
        return INVALID_SOCKET;
    // IPv4 only; a stream socket means TCP, a datagram socket UDP, and protocol 0 takes the type's
    // own.
    if (af != AF_INET)
        return Fail(WSAEAFNOSUPPORT);
    if (type != SOCK_STREAM && type != SOCK_DGRAM)
        return Fail(WSAESOCKTNOSUPPORT);
    const int protocolOfType = type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
    if (protocol != 0 && protocol != protocolOfType)
        return Fail(WSAEPROTONOSUPPORT);
    return Result(sockets::Create(type == SOCK_STREAM ? sockets::Kind::Stream : sockets::Kind::Datagram));
}

int closesocket(SOCKET s) { return Result(sockets::Close(s)); }

int ioctlsocket(SOCKET s, long cmd, u_long* argp)
{
    // Only FIONBIO is handled; any nonzero value makes the socket non-blocking.
    if (cmd != FIONBIO)
        return Fail(WSAEINVAL);
    if (!argp)
        return Fail(WSAEFAULT);
    return Result(sockets::SetNonBlocking(s, *argp != 0));
}

int shutdown(SOCKET s, int how)
{
    if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH)
        return Fail(WSAEINVAL);
    const sockets::Direction direction = how == SD_RECEIVE ? sockets::Direction::Receive
                                         : how == SD_SEND  ? sockets::Direction::Send
                                                           : sockets::Direction::Both;
    return Result(sockets::Shutdown(s, direction));
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen)
{
    sockets::Option option;
    if (!ToOption(level, optname, &option))
        return Fail(WSAENOPROTOOPT);
    // The value is read as one int; a longer optval is accepted and only its first int used.
    if (!optval || optlen < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT);
    int value;
    std::memcpy(&value, optval, sizeof value);
    return Result(sockets::SetOption(s, option, value));
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen)
{
    sockets::Option option;
    if (!ToOption(level, optname, &option))
        return Fail(WSAENOPROTOOPT);
    if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT);
    int value = 0;
    int r = sockets::GetOption(s, option, &value);
    if (r < 0)
        return Result(r);
    // The POSIX side answers the type as a Kind, turned back into SOCK_STREAM or SOCK_DGRAM here.
    if (option == sockets::Option::Type)
        value = value == static_cast<int>(sockets::Kind::Stream) ? SOCK_STREAM : SOCK_DGRAM;
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

int bind(SOCKET s, const sockaddr* name, int namelen)
{
    sockets::Endpoint endpoint;
    if (int err = ToEndpoint(name, namelen, &endpoint))
        return Fail(err);
    return Result(sockets::Bind(s, endpoint));
}

// A negative backlog is passed on as 0.
int listen(SOCKET s, int backlog) { return Result(sockets::Listen(s, std::max(backlog, 0))); }

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen)
{
    // The address and its length are optional together; when either is given, both must hold a
    // whole sockaddr_in.
    if ((addr || addrlen) && !HasRoomForAddress(addr, addrlen))
        return Fail(WSAEFAULT);
    sockets::Endpoint peer;
    int r = sockets::Accept(s, &peer);
    if (r >= 0 && addr)
        FromEndpoint(peer, addr, addrlen);
    return Result(r);
}

int connect(SOCKET s, const sockaddr* name, int namelen)
{
    sockets::Endpoint endpoint;
    if (int err = ToEndpoint(name, namelen, &endpoint))
        return Fail(err);
    // The wildcard address cannot be connected to.
    if (endpoint.address == INADDR_ANY)
        return Fail(WSAEADDRNOTAVAIL);
    // Off the user-interface thread the connect simply blocks on the POSIX side.
    if (GetCurrentThreadId() != platform::UiThread())
        return Result(sockets::Connect(s, endpoint));
    // On the user-interface thread a blocking connect waits as a modal loop does, serving the windows'
    // messages; closing the socket meanwhile ends it at once, and so does the end of a modal dialog around
    // it (the program's end).
    int r = sockets::BeginConnect(s, endpoint);
    // Anything but in-progress is final: an immediate connection or an error.
    if (r != -EINPROGRESS)
        return Result(r);
    // The whole wait is bounded by kConnectLimitMs from here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sockets::kConnectLimitMs);
    // False means WM_QUIT came first: the connect is reported as WSAEINTR and WM_QUIT stays for
    // the outer loop.
    if (!platform::RunModalLoopPolling(
            [&] {
                // A zero wait only looks; -ETIMEDOUT means still pending. Each other result ends
                // the loop, and the deadline ends it with -ETIMEDOUT, reported as WSAETIMEDOUT.
                r = sockets::FinishConnect(s, 0);
                // An ending modal dialog turns a pending connect into WSAEINTR.
                if (r == -ETIMEDOUT && platform::ModalDialogEnding())
                    r = -EINTR;
                return r != -ETIMEDOUT || std::chrono::steady_clock::now() >= deadline;
            },
            kConnectPollMs))
        r = -EINTR;
    return Result(r);
}

int send(SOCKET s, const char* buf, int len, int flags)
{
    if (!BufferOk(buf, len))
        return Fail(WSAEFAULT);
    // Only MSG_OOB is honoured; no destination endpoint is passed here.
    return Result(sockets::Send(s, buf, static_cast<std::size_t>(len), (flags & MSG_OOB) != 0, nullptr));
}

int recv(SOCKET s, char* buf, int len, int flags)
{
    if (!BufferOk(buf, len))
        return Fail(WSAEFAULT);
    // MSG_PEEK and MSG_OOB are passed on; other flags are ignored.
    return Result(
        sockets::Receive(s, buf, static_cast<std::size_t>(len), (flags & MSG_PEEK) != 0, (flags & MSG_OOB) != 0, nullptr));
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen)
{
    if (!BufferOk(buf, len))
        return Fail(WSAEFAULT);
    sockets::Endpoint endpoint;
    if (int err = ToEndpoint(to, tolen, &endpoint))
        return Fail(err);
    return Result(sockets::Send(s, buf, static_cast<std::size_t>(len), (flags & MSG_OOB) != 0, &endpoint));
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen)
{
    // The sender's address is optional as in accept; its room is checked before anything is read.
    if (!BufferOk(buf, len) || ((from || fromlen) && !HasRoomForAddress(from, fromlen)))
        return Fail(WSAEFAULT);
    sockets::Endpoint sender;
    long r = sockets::Receive(s, buf, static_cast<std::size_t>(len), (flags & MSG_PEEK) != 0, (flags & MSG_OOB) != 0,
                              &sender);
    // The sender is written only on success.
    if (r >= 0 && from)
        FromEndpoint(sender, from, fromlen);
    return Result(r);
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) { return EndpointOf(s, name, namelen, sockets::PeerName); }

int getsockname(SOCKET s, sockaddr* name, int* namelen) { return EndpointOf(s, name, namelen, sockets::SocketName); }

int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout)
{
    std::vector<sockets::PollItem> items;
    // Merges the sets into one poll item per handle: a socket in both the read and write sets is
    // polled once, with both wants.
    auto add = [&items](fd_set* set, bool sockets::PollItem::*want) {
        for (UINT i = 0; set && i < set->fd_count; ++i) {
            auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) {
                return item.handle == set->fd_array[i];
            });
            if (it == items.end()) {
                items.push_back({});
                it = items.end() - 1;
                it->handle = set->fd_array[i];
            }
            (*it).*want = true;
        }
    };
    add(readfds, &sockets::PollItem::wantRead);
    add(writefds, &sockets::PollItem::wantWrite);
    add(exceptfds, &sockets::PollItem::wantExcept);
    // Empty or null sets everywhere fail with WSAEINVAL instead of waiting.
    if (items.empty())
        return Fail(WSAEINVAL);
    int timeoutMs = -1;
    // A null timeout waits without end (-1). Negative fields count as zero, microseconds round up
    // to whole milliseconds and the total stops at INT_MAX. Example: {2, 1500} gives 2000 + 2 =
    // 2002 ms.
    if (timeout) {
        long long ms = static_cast<long long>(std::max<LONG>(timeout->tv_sec, 0)) * 1000 +
                       (std::max<LONG>(timeout->tv_usec, 0) + 999) / 1000;
        timeoutMs = static_cast<int>(std::min<long long>(ms, INT_MAX));
    }
    int r = sockets::Poll(items.data(), items.size(), timeoutMs);
    // On failure the caller's sets are left unchanged.
    if (r < 0)
        return Result(r);
    auto itemOf = [&items](SOCKET s) {
        // The search always finds a match, since each member of the sets was added above.
        return *std::find_if(items.begin(), items.end(), [s](const auto& item) { return item.handle == s; });
    };
    // Each set keeps only its ready members; the total counts a socket once for each set it stays
    // in.
    return KeepReady(readfds, [&](SOCKET s) { return itemOf(s).readable; }) +
           KeepReady(writefds, [&](SOCKET s) { return itemOf(s).writable; }) +
           KeepReady(exceptfds, [&](SOCKET s) { return itemOf(s).exceptional; });
}

hostent* gethostbyname(const char* name)
{
    if (!Started())
        return nullptr;
    if (!name) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    // thread_local: the returned pointer stays valid until this thread's next call, and other
    // threads never overwrite it.
    thread_local HostStorage storage;
    std::string hostName;
    // The empty name and this machine's own name go through LookUpOwnHost, any other through the
    // resolver.
    sockets::LookupError error = IsOwnHostName(name, &hostName) ? LookUpOwnHost(hostName, &storage.info)
                                                                : sockets::LookUpHost(name, &storage.info);
    if (error != sockets::LookupError::None) {
        Fail(LookupWsaError(error));
        return nullptr;
    }
    storage.aliases = PointersTo(storage.info.aliases);
    // Each address is a 4-byte element of storage.addresses, which h_addr_list points into, ended
    // by nullptr.
    storage.addresses = storage.info.addresses;
    storage.addressList.clear();
    for (auto& address : storage.addresses)
        storage.addressList.push_back(reinterpret_cast<char*>(&address));
    storage.addressList.push_back(nullptr);
    storage.host.h_name = storage.info.name.data();
    storage.host.h_aliases = storage.aliases.data();
    storage.host.h_addrtype = AF_INET;
    storage.host.h_length = 4;
    storage.host.h_addr_list = storage.addressList.data();
    return &storage.host;
}

servent* getservbyname(const char* name, const char* proto)
{
    if (!Started())
        return nullptr;
    if (!name) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    // Same per-thread storage as gethostbyname: valid until this thread's next call.
    thread_local ServiceStorage storage;
    sockets::LookupError error = sockets::LookUpService(name, proto, &storage.info);
    if (error != sockets::LookupError::None) {
        Fail(LookupWsaError(error));
        return nullptr;
    }
    storage.aliases = PointersTo(storage.info.aliases);
    storage.service.s_name = storage.info.name.data();
    storage.service.s_aliases = storage.aliases.data();
    storage.service.s_proto = storage.info.protocol.data();
    storage.service.s_port = static_cast<short>(storage.info.port);
    return &storage.service;
}

int gethostname(char* name, int namelen)
{
    if (!Started())
        return SOCKET_ERROR;
    if (!name || namelen <= 0)
        return Fail(WSAEFAULT);
    std::string text;
    int r = sockets::HostName(&text);
    if (r < 0)
        return Result(r);
    // The terminator needs room too: a 9-character name needs namelen 10 or more; nothing is
    // truncated.
    if (text.size() + 1 > static_cast<std::size_t>(namelen))
        return Fail(WSAEFAULT);
    std::memcpy(name, text.c_str(), text.size() + 1);
    return 0;
}

// A null string gives INADDR_NONE.
ULONG inet_addr(const char* cp) { return cp ? sockets::ParseDotted(cp) : INADDR_NONE; }
