// The layer's Windows Sockets names: start-up, the socket table's close rules, options.
#include "net_fixture.h"

#include "platform/testing.h"
#include "support/elapsed.h"
#include "win32/winsock_posix.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <future>
#include <vector>

namespace {

using support::Clock;
using support::MsSince;
using nettest::kMustHappenMs;

TEST(WinsockStartup, GivesVersionTwoAndCanBeMadeToFailOnce)
{
    // WSACleanup is repeated until it fails, so the test starts with no start-up counted, whatever
    // earlier tests did.
    while (WSACleanup() == 0) {
    }
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    WSADATA wsaData;
    // The injected failure hits the next WSAStartup; the start after it succeeds, so the failure
    // is used up once.
    platform::testing::InjectFailure(platform::testing::FailurePoint::WSAStartup);
    EXPECT_NE(WSAStartup(MAKEWORD(2, 0), &wsaData), 0);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET) << "a failed start starts nothing";

    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &wsaData), 0);
    EXPECT_EQ(wsaData.wVersion, MAKEWORD(2, 0));
    EXPECT_GE(LOBYTE(wsaData.wHighVersion), 2) << "major version in the low byte";
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    closesocket(s);
    // One successful start is undone by one cleanup; the next cleanup has nothing to undo and
    // fails.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

class Winsock : public nettest::NetTest {};

TEST_F(Winsock, SelectOnAClosedSocketFailsAtOnce)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_EQ(closesocket(s), 0);
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(s, &readSet);
    auto start = Clock::now();
    // With a NULL timeout, select would wait forever on a valid idle socket; a closed handle must
    // make it fail with WSAENOTSOCK at once.
    EXPECT_EQ(select(0, &readSet, NULL, NULL, NULL), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_LT(MsSince(start), nettest::kAtOnceMs);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR) << "a handle is closed once";
}

// Windows ends a call that waits on a socket when another thread closes it; close alone does
// not do that for a BSD descriptor.
TEST_F(Winsock, CloseOnAnotherThreadEndsWaitingCalls)
{
    for (bool useSelect : {false, true}) {
        SCOPED_TRACE(useSelect ? "select" : "recv");
        SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
        CSockAddr local = nettest::MakeAddr(m_address, 0);
        // 16 is the length of an IPv4 socket address.
        ASSERT_EQ(bind(s, local.AsSockAddr(), 16), 0);
        // The future returned by std::async waits for its thread when it is destroyed, so a call
        // that the close never ends hangs the test instead of just failing it.
        auto waiting = std::async(std::launch::async, [s, useSelect] {
            if (useSelect) {
                fd_set readSet;
                FD_ZERO(&readSet);
                FD_SET(s, &readSet);
                return select(0, &readSet, NULL, NULL, NULL);
            }
            char buffer[16];
            return recv(s, buffer, sizeof buffer, 0);
        });
        // After 100 ms the call is still waiting, which shows that it was blocked before the
        // close.
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        ASSERT_EQ(closesocket(s), 0);
        ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(kMustHappenMs)), std::future_status::ready);
        EXPECT_EQ(waiting.get(), SOCKET_ERROR);
    }
}

TEST_F(Winsock, OptionsTakeWindowsValuesAndLongDatagramsFail)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    int nOn = 1;
    for (int nOption : {SO_REUSEADDR, SO_BROADCAST}) {
        SCOPED_TRACE(nOption);
        // Each option is set to 1 and must read back as nonzero.
        ASSERT_EQ(setsockopt(s, SOL_SOCKET, nOption, reinterpret_cast<const char*>(&nOn), sizeof nOn), 0);
        int nValue = 0;
        int nLength = sizeof nValue;
        ASSERT_EQ(getsockopt(s, SOL_SOCKET, nOption, reinterpret_cast<char*>(&nValue), &nLength), 0);
        EXPECT_NE(nValue, 0);
    }
    int nType = 0;
    int nLength = sizeof nType;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&nType), &nLength), 0);
    EXPECT_EQ(nType, SOCK_DGRAM);
    // An option number the layer doesn't know fails with WSAENOPROTOOPT.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x4321, reinterpret_cast<const char*>(&nOn), sizeof nOn), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);

    CSockAddr local = nettest::MakeAddr(m_address, 0);
    ASSERT_EQ(bind(s, local.AsSockAddr(), 16), 0);
    int nNameLen = 16;
    // getsockname fills in the port the system chose for port 0.
    ASSERT_EQ(getsockname(s, local.AsSockAddr(), &nNameLen), 0);
    nettest::UdpPeer peer;
    ASSERT_TRUE(peer.Bind(m_address));
    ASSERT_TRUE(peer.SendTo(m_address, ntohs(local.GetPort()), std::string("0123456789")));
    char buffer[4];
    // The 10-byte datagram doesn't fit in 4 bytes: recv fails with WSAEMSGSIZE, yet the first 4
    // bytes are still delivered.
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buffer, 4), "0123") << "the buffer is filled all the same";
    closesocket(s);
}

TEST(LocalAddresses, RoutableRunningFirstThenLinkLocalThenNoCarrierAndLoopbackOnlyWithoutThem)
{
    using platform::sockets::InterfaceAddress;
    // The addresses go through htonl, so the expected lists are in network order, matching what
    // OrderLocalAddresses returns.
    const std::uint32_t lo = htonl(0x7F000001u), eth = htonl(0xC0000202u), wlan = htonl(0xC0A80103u),
                        other127 = htonl(0x7F000101u), linkLocal = htonl(0xA9FE0A0Bu), nearLinkLocal = htonl(0xA9FF0001u);
    // Interfaces: {address, up, loopback, running (carrier)}.
    const bool up = true, down = false, loop = true, net = false, carrier = true, none = false;
    // As an example of the rules, in "no carrier after link-local" eth has no carrier and drops
    // behind the link-local address, while wlan, the only routable running one, leads: {wlan,
    // linkLocal, eth}.
    const struct {
        const char* what;
        std::vector<InterfaceAddress> interfaces;
        std::vector<std::uint32_t> order;
    } cases[] = {
        {"loopback listed first", {{lo, up, loop, carrier}, {eth, up, net, carrier}}, {eth}},
        {"interface order kept", {{wlan, up, net, carrier}, {lo, up, loop, carrier}, {eth, up, net, carrier}}, {wlan, eth}},
        {"down interfaces left out", {{eth, down, net, none}, {wlan, up, net, carrier}, {lo, up, loop, carrier}}, {wlan}},
        {"127/8 counts as loopback", {{other127, up, net, carrier}, {eth, up, net, carrier}}, {eth}},
        {"link-local after a later routable one", {{linkLocal, up, net, carrier}, {eth, up, net, carrier}}, {eth, linkLocal}},
        {"169.255 is routable", {{linkLocal, up, net, carrier}, {nearLinkLocal, up, net, carrier}}, {nearLinkLocal, linkLocal}},
        {"no carrier after link-local",
         {{eth, up, net, none}, {linkLocal, up, net, carrier}, {wlan, up, net, carrier}},
         {wlan, linkLocal, eth}},
        {"link-local without carrier with the others without", {{linkLocal, up, net, none}, {eth, up, net, none}},
         {linkLocal, eth}},
        {"no carrier still before loopback", {{lo, up, loop, carrier}, {eth, up, net, none}}, {eth}},
        {"loopback alone", {{eth, down, net, none}, {lo, up, loop, carrier}}, {lo}},
        {"nothing up", {{eth, down, net, none}, {lo, down, loop, none}}, {lo}},
        {"no interface", {}, {lo}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::sockets::OrderLocalAddresses(c.interfaces), c.order) << c.what;
}

TEST_F(Winsock, OwnHostNameResolvesToThisMachinesAddresses)
{
    // The zeroed buffer holds a name of up to 256 characters plus its terminator.
    char szName[257] = {};
    ASSERT_EQ(gethostname(szName, sizeof szName), 0);
    std::string upper = szName;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    // The pinned list is in host order; the loop below turns each address back with ntohl before
    // comparing.
    const std::vector<std::uint32_t> pinned = {0x7F000002u, m_address};
    platform::testing::PinLocalHostAddresses({pinned.begin(), pinned.end()});
    // The uppercase copy and the empty name must both resolve to this host, with h_name as
    // gethostname gave it.
    for (const std::string& name : {std::string(szName), upper, std::string()}) {
        SCOPED_TRACE(name);
        hostent* pHost = gethostbyname(name.c_str());
        ASSERT_NE(pHost, nullptr);
        EXPECT_STREQ(pHost->h_name, szName);
        std::vector<std::uint32_t> addresses;
        for (char** p = pHost->h_addr_list; *p; ++p) {
            std::uint32_t a;
            std::memcpy(&a, *p, 4);
            addresses.push_back(ntohl(a));
        }
        EXPECT_EQ(addresses, pinned);
    }

    // Unpinned, the addresses are the interfaces', whatever the resolver says of the name.
    platform::testing::PinLocalHostAddresses({});
    std::vector<std::uint32_t> expected =
        platform::sockets::OrderLocalAddresses(platform::sockets::InterfaceAddresses());
    hostent* pHost = gethostbyname(szName);
    // The pin is set again straight after the lookup, before the ASSERT that could end the test,
    // so later tests never run unpinned.
    platform::testing::PinLocalHostAddresses({m_address});
    ASSERT_NE(pHost, nullptr);
    std::vector<std::uint32_t> addresses;
    for (char** p = pHost->h_addr_list; *p; ++p) {
        std::uint32_t a;
        std::memcpy(&a, *p, 4);
        // No ntohl here, because the expected list from OrderLocalAddresses is already in network
        // order.
        addresses.push_back(a);
    }
    EXPECT_EQ(addresses, expected);
}

TEST_F(Winsock, ConnectToTheUnspecifiedAddressFails)
{
    nettest::TcpListener listener;
    ASSERT_TRUE(listener.Listen(m_address));
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    // Address 0 with the listener's port must fail with WSAEADDRNOTAVAIL instead of reaching the
    // local listener.
    CSockAddr unspecified = nettest::MakeAddr(0, listener.Port());
    EXPECT_EQ(connect(s, unspecified.AsSockAddr(), 16), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
    EXPECT_FALSE(listener.Accept(nettest::kMustNotHappenMs).IsOpen()) << "no connection to a local listener";
    closesocket(s);
}

// A server whose backlog is full answers no connect: a blocking connect gives up after about 21 s, not
// after the minutes the system would try.
TEST_F(Winsock, ConnectToAServerThatNeverAnswersGivesUp)
{
    nettest::TcpListener listener;
    ASSERT_TRUE(listener.Listen(m_address, 0, 0));
    nettest::TcpPeer first;
    // The first peer starts its connect without waiting for it, and the backlog is left without
    // room for s.
    ASSERT_TRUE(first.StartConnect(m_address, listener.Port()));
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    CSockAddr server = nettest::MakeAddr(m_address, listener.Port());
    auto start = Clock::now();
    EXPECT_EQ(connect(s, server.AsSockAddr(), 16), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // The bounds of 20 s and 40 s bracket the give-up time of about 21 s.
    EXPECT_GE(MsSince(start), 20000);
    EXPECT_LT(MsSince(start), 40000);
    closesocket(s);
}

TEST_F(Winsock, NonBlockingSocketsTakeWhatFitsAndNeverWait)
{
    nettest::TcpListener listener;
    ASSERT_TRUE(listener.Listen(m_address));
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    CSockAddr remote = nettest::MakeAddr(m_address, listener.Port());
    ASSERT_EQ(connect(s, remote.AsSockAddr(), 16), 0);
    nettest::TcpPeer peer = listener.Accept(kMustHappenMs);
    ASSERT_TRUE(peer.IsOpen());

    u_long on = 1;
    // Only FIONBIO is accepted; any other command fails with WSAEINVAL.
    EXPECT_EQ(ioctlsocket(s, 0x4004667F, &on), SOCKET_ERROR) << "FIONBIO only";
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    char buffer[64];
    // Made before the clock starts: filling it is slow under the sanitizers.
    const std::vector<char> big(16u << 20, 'x');
    auto start = Clock::now();
    // Nothing has been sent yet, so a non-blocking recv returns at once with WSAEWOULDBLOCK.
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // The peer reads nothing: the sends take what fits, then nothing.
    long total = 0;
    int n;
    // Each send takes what the buffers can hold, and the loop stops at the first result that isn't
    // positive.
    while ((n = send(s, big.data(), static_cast<int>(big.size()), 0)) > 0)
        total += n;
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_GT(total, 0);
    // A total below the 16 MiB offered (16u << 20 = 16777216 bytes) shows that the buffers filled
    // up before everything went out.
    EXPECT_LT(total, static_cast<long>(big.size()));
    EXPECT_LT(MsSince(start), kMustHappenMs);

    std::vector<char> got(static_cast<std::size_t>(total));
    // The peer must read exactly the counted total and nothing more, so the counted send results
    // match what was delivered.
    EXPECT_TRUE(peer.ReceiveAll(got.data(), got.size(), kMustHappenMs));
    EXPECT_FALSE(peer.Receive(buffer, 1, nettest::kMustNotHappenMs) > 0) << "nothing beyond what was counted";
    closesocket(s);
}

} // namespace
