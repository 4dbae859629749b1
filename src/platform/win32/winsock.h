// Windows Sockets 2 names over BSD sockets: types, constants and calls with the Windows values.
// Declared here on their own, so a file that includes this must not include the POSIX socket
// headers (their names clash).
#pragma once

#include "win32/types.h"

#include <bit>
// With the C library's default features this also declares the BSD names u_long, timeval,
// fd_set, select and the FD_ macros, whatever includes it. timeval and the u_ types serve as
// they are; fd_set and the FD_ macros are replaced below by the Windows ones.
#include <cstdlib>

typedef int SOCKET;

#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET

#define SOCK_STREAM 1
#define SOCK_DGRAM 2

#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_BROADCAST 0x0020
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_TYPE 0x1008

#define SOMAXCONN 0x7fffffff

#define MSG_OOB 0x1
#define MSG_PEEK 0x2

#define FIONBIO 0x8004667EL

#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

#define INADDR_ANY 0x00000000u
#define INADDR_LOOPBACK 0x7f000001u
#define INADDR_BROADCAST 0xffffffffu
#define INADDR_NONE 0xffffffffu

// Error codes, as WSAGetLastError gives them.
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

struct in_addr {
    ULONG s_addr; // network byte order
};
typedef in_addr IN_ADDR;

typedef struct sockaddr {
    USHORT sa_family;
    CHAR sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

typedef struct sockaddr_in {
    USHORT sin_family;
    USHORT sin_port; // network byte order
    in_addr sin_addr;
    CHAR sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;

static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16);

typedef struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
} HOSTENT, *PHOSTENT, *LPHOSTENT;
#define h_addr h_addr_list[0]

typedef struct servent {
    char* s_name;
    char** s_aliases;
    char* s_proto;
    short s_port; // network byte order
} SERVENT, *PSERVENT, *LPSERVENT;

typedef struct timeval TIMEVAL;

// The Windows socket set: a count and the sockets, not a bit mask.
#undef FD_SETSIZE
#undef FD_ZERO
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#define FD_SETSIZE 64
struct WinsockFdSet {
    UINT fd_count;
    SOCKET fd_array[FD_SETSIZE];
};
#define fd_set WinsockFdSet

int WSAFDIsSet(SOCKET s, fd_set* set);
void WSAFDAdd(SOCKET s, fd_set* set);
void WSAFDRemove(SOCKET s, fd_set* set);
#define FD_ZERO(set) ((set)->fd_count = 0)
#define FD_SET(s, set) WSAFDAdd(static_cast<SOCKET>(s), (set))
#define FD_CLR(s, set) WSAFDRemove(static_cast<SOCKET>(s), (set))
#define FD_ISSET(s, set) WSAFDIsSet(static_cast<SOCKET>(s), (set))

// Byte order: network order is big-endian. The long forms are 32 bits, as on Windows.
constexpr USHORT htons(USHORT value)
{
    return std::endian::native == std::endian::big ? value : static_cast<USHORT>((value << 8) | (value >> 8));
}
constexpr USHORT ntohs(USHORT value) { return htons(value); }
constexpr ULONG htonl(ULONG value)
{
    return std::endian::native == std::endian::big
               ? value
               : ((value & 0xffu) << 24) | ((value & 0xff00u) << 8) | ((value >> 8) & 0xff00u) | (value >> 24);
}
constexpr ULONG ntohl(ULONG value) { return htonl(value); }

// Start-up gives 0 or an error code; every other failure is in WSAGetLastError.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int iError);

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
// FIONBIO only: a non-zero value makes the socket non-blocking (a call that would wait fails with
// WSAEWOULDBLOCK, a send queues what it can and gives that count).
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
int shutdown(SOCKET s, int how);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int bind(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
// A connect to 0.0.0.0 fails with WSAEADDRNOTAVAIL. A blocking connect gives up after about 21 s; on the
// user-interface thread its wait serves the windows' messages, as a modal loop does, and a closesocket
// from there (a button's handler) ends it at once.
int connect(SOCKET s, const sockaddr* name, int namelen);
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
int getpeername(SOCKET s, sockaddr* name, int* namelen);
int getsockname(SOCKET s, sockaddr* name, int* namelen);
// nfds is ignored; a null timeout waits without limit; at least one set is given.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);

// The look-ups give storage of the calling thread, valid until its next call of the same kind.
// This machine's own host name (and the empty name) resolves to the IPv4 addresses of its network
// interfaces that are up: routable ones of running interfaces first, then link-local ones, then those
// without a carrier; the loopback address only when there is no other.
hostent* gethostbyname(const char* name);
servent* getservbyname(const char* name, const char* proto);
int gethostname(char* name, int namelen);
ULONG inet_addr(const char* cp);
