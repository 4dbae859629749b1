// The layer's Windows Sockets names: start-up, the socket table's close rules, options.
#include "net_fixture.h"

#include "platform/testing.h"

#include <chrono>
#include <cstring>
#include <future>

namespace {

using Clock = std::chrono::steady_clock;
using nettest::kMustHappenMs;

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(WinsockStartup, GivesVersionTwoAndCanBeMadeToFailOnce)
{
    while (WSACleanup() == 0) {
    }
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    WSADATA wsaData;
    platform::testing::InjectFailure(platform::testing::FailurePoint::WSAStartup);
    EXPECT_NE(WSAStartup(MAKEWORD(2, 0), &wsaData), 0);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET) << "a failed start starts nothing";

    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &wsaData), 0);
    EXPECT_EQ(wsaData.wVersion, MAKEWORD(2, 0));
    EXPECT_GE(LOBYTE(wsaData.wHighVersion), 2) << "major version in the low byte";
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    closesocket(s);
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
    EXPECT_EQ(select(0, &readSet, NULL, NULL, NULL), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_LT(ElapsedMs(start), 1000);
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
        ASSERT_EQ(bind(s, local.AsSockAddr(), 16), 0);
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
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x4321, reinterpret_cast<const char*>(&nOn), sizeof nOn), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);

    CSockAddr local = nettest::MakeAddr(m_address, 0);
    ASSERT_EQ(bind(s, local.AsSockAddr(), 16), 0);
    int nNameLen = 16;
    ASSERT_EQ(getsockname(s, local.AsSockAddr(), &nNameLen), 0);
    nettest::UdpPeer peer;
    ASSERT_TRUE(peer.Bind(m_address));
    ASSERT_TRUE(peer.SendTo(m_address, ntohs(local.GetPort()), std::string("0123456789")));
    char buffer[4];
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buffer, 4), "0123") << "the buffer is filled all the same";
    closesocket(s);
}

} // namespace
