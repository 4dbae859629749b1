// CSocketComm without a watcher: creation, connection, reads, writes and the peer list.
#include "net_fixture.h"
#include "support/elapsed.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

namespace {

using support::Clock;
using support::MsSince;
using nettest::Bytes;
using nettest::InspectableSocket;
using nettest::kMustHappenMs;
using nettest::kMustNotHappenMs;
using nettest::MakeAddr;

// Host-order local port, or 0 when GetLocalSockName fails, so a closed socket and a failed query
// look the same.
std::uint16_t PortOf(const CSocketComm& socket)
{
    CSockAddr local;
    return socket.GetLocalSockName(local) ? ntohs(local.GetPort()) : 0;
}

class SocketComm : public nettest::NetTest {
protected:
    // Connects `client` to a listener of the test; gives the listener's port. receiveBuffer: the peer's.
    std::uint16_t ConnectClient(CSocketComm& client, nettest::TcpPeer& peer, int receiveBuffer = 0)
    {
        // The listener is closed on return and only the accepted peer lives on. EXPECT instead of
        // ASSERT because gtest's fatal assertions only work in void functions; a failure shows up
        // later as a closed peer.
        nettest::TcpListener listener;
        EXPECT_TRUE(listener.Listen(m_address, receiveBuffer));
        EXPECT_TRUE(client.ConnectToServer(Dotted().c_str(), std::to_string(listener.Port()).c_str(), AF_INET,
                                           SOCK_STREAM));
        peer = listener.Accept(kMustHappenMs);
        EXPECT_TRUE(peer.IsOpen());
        return listener.Port();
    }

    // The ASSERT ends only this helper, not the calling test, which then goes on with a closed
    // socket.
    void CreateDatagram(CSocketComm& socket, UINT uOptions, bool bAddressHeader)
    {
        socket.SetServerMode(true);
        socket.SetAddressHeader(bAddressHeader);
        ASSERT_TRUE(socket.CreateServerSocket("0", AF_INET, SOCK_DGRAM, uOptions));
    }

    std::string Dotted() const { return nettest::DottedText(m_address); }
};

TEST_F(SocketComm, StreamServerListensOnTheFirstAddressOnly)
{
    // Another loopback address first, so that a bind to 127.0.0.1 or to every address would show.
    const std::uint32_t first = 0x7F000002u;
    platform::testing::PinLocalHostAddresses({first, m_address});
    CSocketComm server;
    ASSERT_TRUE(server.CreateServerSocket("0", AF_INET, SOCK_STREAM, 0));
    CSockAddr local;
    ASSERT_TRUE(server.GetLocalSockName(local));
    EXPECT_EQ(local.GetAddress(), htonl(first)) << "bound to this machine's first address, not the wildcard";
    const std::uint16_t port = ntohs(local.GetPort());
    EXPECT_NE(port, 0);

    // Both calls on the open object must fail without touching its socket handle.
    const SOCKET sock = server.GetSocket();
    EXPECT_FALSE(server.CreateServerSocket("0", AF_INET, SOCK_STREAM, 0));
    EXPECT_FALSE(server.ConnectToServer(nettest::DottedText(first).c_str(), std::to_string(port).c_str(), AF_INET,
                                        SOCK_STREAM));
    EXPECT_EQ(server.GetSocket(), sock) << "an open object stays as it was";

    nettest::TcpPeer peer;
    EXPECT_TRUE(peer.Connect(first, port));
    nettest::TcpPeer elsewhere;
    EXPECT_FALSE(elsewhere.Connect(m_address, port));
}

TEST_F(SocketComm, ServerPortComesFromTheServiceText)
{
    const std::uint16_t port = nettest::FreeTcpPort(m_address);
    ASSERT_NE(port, 0);
    CSocketComm numbered;
    ASSERT_TRUE(numbered.CreateServerSocket(std::to_string(port).c_str(), AF_INET, SOCK_STREAM, SO_REUSEADDR));
    EXPECT_EQ(PortOf(numbered), port);

    // With no options, a bind to the port the first server holds must fail and leave the object
    // closed.
    CSocketComm taken;
    EXPECT_FALSE(taken.CreateServerSocket(std::to_string(port).c_str(), AF_INET, SOCK_STREAM, 0));
    EXPECT_FALSE(taken.IsOpen());

    CSocketComm unnamed;
    // Unlike SetFromText, which fails on an unknown service, server creation is expected to go on
    // with a system-chosen port.
    ASSERT_TRUE(unnamed.CreateServerSocket("no-such-service-varnel", AF_INET, SOCK_STREAM, 0));
    EXPECT_NE(PortOf(unnamed), 0) << "port 0: the system chooses";
}

TEST_F(SocketComm, ClientConnectsFromTheFirstAddress)
{
    CSocketComm client;
    nettest::TcpPeer peer;
    const std::uint16_t serverPort = ConnectClient(client, peer);
    CSockAddr local;
    ASSERT_TRUE(client.GetLocalSockName(local));
    EXPECT_EQ(local.GetAddress(), htonl(m_address));
    EXPECT_NE(local.GetPort(), 0);
    CSockAddr remote;
    ASSERT_TRUE(client.GetPeerAddress(remote));
    EXPECT_EQ(remote, MakeAddr(m_address, serverPort));
    EXPECT_FALSE(client.ConnectToServer(Dotted().c_str(), std::to_string(serverPort).c_str(), AF_INET, SOCK_STREAM));

    const std::string freePort = std::to_string(nettest::FreeTcpPort(m_address));
    const std::string dotted = Dotted();
    // FreeTcpPort's socket is already closed, so nobody listens on that port; both the unresolved
    // host and the refused connect must leave the object closed.
    for (const char* host : {"no-such-host.invalid", dotted.c_str()}) {
        SCOPED_TRACE(host);
        CSocketComm failed;
        EXPECT_FALSE(failed.ConnectToServer(host, freePort.c_str(), AF_INET, SOCK_STREAM));
        EXPECT_FALSE(failed.IsOpen());
        // A nonzero seed lets the check tell an untouched address from one that was zeroed.
        const CSockAddr before = MakeAddr(1, 2);
        CSockAddr addr = before;
        EXPECT_FALSE(failed.GetPeerAddress(addr));
        EXPECT_FALSE(failed.GetLocalSockName(addr));
        EXPECT_EQ(addr, before) << "a closed object leaves the address alone";
    }
}

TEST_F(SocketComm, ReadWaitsAtMostItsTimeLimit)
{
    CSocketComm client;
    nettest::TcpPeer peer;
    ConnectClient(client, peer);
    BYTE buffer[64];

    auto start = Clock::now();
    // 100 ms without data gives 0; the lower bound 90 allows for timer granularity, and the upper
    // bound only catches a wait that ignored the limit.
    EXPECT_EQ(client.Read(buffer, sizeof buffer, 100), 0);
    EXPECT_GE(MsSince(start), 90);
    EXPECT_LT(MsSince(start), nettest::kAtOnceMs);

    start = Clock::now();
    EXPECT_EQ(client.Read(buffer, 0, INFINITE), 0);
    EXPECT_LT(MsSince(start), nettest::kAtOnceMs) << "size 0 gives 0 at once";

    ASSERT_TRUE(peer.Send("hello"));
    EXPECT_EQ(client.Read(buffer, sizeof buffer, kMustHappenMs), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");

    // The peer's close gives -1, unlike the time-out's 0, so a caller can tell an ended connection
    // from a quiet one.
    peer.Close();
    EXPECT_EQ(client.Read(buffer, sizeof buffer, kMustHappenMs), -1) << "the peer's close reads as a failure";

    // On a closed object even an INFINITE read returns 0 at once.
    client.CloseSocket();
    start = Clock::now();
    EXPECT_EQ(client.Read(buffer, sizeof buffer, INFINITE), 0);
    EXPECT_LT(MsSince(start), nettest::kAtOnceMs);
}

TEST_F(SocketComm, WriteSendsOnceAndFailsWhenThePeerHasGone)
{
    CSocketComm client;
    // Before a connection Write gives 0; a NULL buffer or size 0 also gives 0.
    EXPECT_EQ(client.Write(Bytes("closed"), 6), 0);
    nettest::TcpPeer peer;
    ConnectClient(client, peer);

    EXPECT_EQ(client.Write(Bytes("abc"), 3), 3);
    EXPECT_EQ(client.Write(Bytes(""), 0), 0);
    EXPECT_EQ(client.Write(NULL, 3), 0);
    char received[3];
    ASSERT_TRUE(peer.ReceiveAll(received, 3, kMustHappenMs));
    EXPECT_EQ(std::string(received, 3), "abc");

    // A send to a closed connection fails; it raises no signal that would end the process.
    peer.Close();
    // The first writes after the close can still succeed before the peer's reset comes back; 200
    // tries 10 ms apart allow about 2 s for one to give -1.
    int nResult = 0;
    for (int i = 0; i < 200 && nResult != -1; ++i) {
        nResult = client.Write(Bytes("more"), 4);
        Sleep(10);
    }
    EXPECT_EQ(nResult, -1);
}

TEST_F(SocketComm, ConcurrentWritersNeverMixTheirBytes)
{
    CSocketComm client;
    nettest::TcpPeer peer;
    ConnectClient(client, peer);
    // A small send buffer makes each write go out in many pieces.
    int nSmall = 4096;
    setsockopt(client.GetSocket(), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&nSmall), sizeof nSmall);

    constexpr int kWriters = 4;
    constexpr int kMessages = 12;
    // 4 writers × 12 messages × 64 KiB is 48 messages, 3 MiB in all. Each message is filled with
    // its own byte 1 + w·12 + m, from 1 to 48, so a block holding two values shows interleaved
    // writers.
    constexpr DWORD kSize = 64 * 1024;
    std::atomic<int> shortWrites{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            std::vector<BYTE> message(kSize);
            for (int m = 0; m < kMessages; ++m) {
                std::fill(message.begin(), message.end(), static_cast<BYTE>(1 + w * kMessages + m));
                if (client.Write(message.data(), kSize) != static_cast<int>(kSize))
                    ++shortWrites;
            }
        });
    }
    std::vector<unsigned char> block(kSize);
    std::set<unsigned char> seen;
    int mixed = 0;
    // The peer reads message-sized blocks, so each must arrive whole and back to back; a block
    // straddling two messages counts as mixed.
    for (int i = 0; i < kWriters * kMessages; ++i) {
        if (!peer.ReceiveAll(block.data(), kSize, kMustHappenMs)) {
            ADD_FAILURE() << "message " << i << " did not arrive";
            break;
        }
        if (std::count(block.begin(), block.end(), block[0]) != static_cast<long>(kSize))
            ++mixed;
        // seen must reach 48 distinct values, so no message is lost or sent twice.
        seen.insert(block[0]);
    }
    peer.Close(); // ends the writers if the reading broke off
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(shortWrites.load(), 0);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kMessages));
}

// A peer that reads nothing: a write without a limit waits for it, holding the write lock.
TEST_F(SocketComm, WriteWithALimitWaitsNoLongerForTheLockOrThePeer)
{
    CSocketComm client;
    nettest::TcpPeer peer;
    ConnectClient(client, peer);
    const std::vector<BYTE> big(8u << 20, 'b');
    std::atomic<int> blockedResult{-2};
    // The 8 MiB write fills both sockets' buffers and stays blocked inside Write, holding the
    // write lock; -2 marks that it has not returned.
    std::thread blocked([&] { blockedResult = client.Write(big.data(), static_cast<DWORD>(big.size()), INFINITE); });
    char c;
    // One received byte shows the blocked writer has started and holds the lock before the limited
    // writes run.
    ASSERT_GT(peer.Receive(&c, 1, kMustHappenMs), 0) << "the first writer has begun";

    // Limits of 0 and 100 ms must each give 0 within the limit plus slack, whether the wait was
    // for the lock or for the full buffer.
    for (DWORD dwLimit : {0u, 100u}) {
        SCOPED_TRACE(dwLimit);
        const auto start = Clock::now();
        EXPECT_EQ(client.Write(Bytes("late"), 4, dwLimit), 0);
        EXPECT_LT(MsSince(start), static_cast<long>(dwLimit) + nettest::kAtOnceMs);
    }
    EXPECT_EQ(blockedResult.load(), -2) << "the first writer still waits";
    peer.Close();
    blocked.join();
}

// Writes with a short limit to a peer that stops reading: each message arrives whole or not at all, also
// the one that the peer took in part; the rest of that one goes out with the next write, or with the
// watcher's next pass once the peer reads again.
TEST_F(SocketComm, MessagesThatThePeerTakesLateGoOutWholeOrNotAtAll)
{
    for (bool bWatcher : {false, true}) {
        SCOPED_TRACE(bWatcher ? "with a watcher" : "without a watcher");
        CSocketComm client;
        nettest::TcpPeer peer;
        // 4096-byte buffers at both ends make 20000-byte messages fill the path after a few
        // writes.
        ConnectClient(client, peer, 4096);
        int nSmall = 4096;
        setsockopt(client.GetSocket(), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&nSmall), sizeof nSmall);
        if (bWatcher) {
            ASSERT_TRUE(client.StartWatcher());
        }

        constexpr DWORD kSize = 20000;
        std::string expected;
        int nPartial = 0;
        // Writing stops after five writes in a row send nothing, taken as full buffers; the bound
        // of 10000 ends a path that never fills.
        for (int m = 0, nZeros = 0; nZeros < 5; ++m) {
            ASSERT_LT(m, 10000) << "the peer's buffers never filled";
            const std::vector<BYTE> message(kSize, static_cast<BYTE>('A' + m % 26));
            int nSent = client.Write(message.data(), kSize, 20);
            ASSERT_GE(nSent, 0);
            nZeros = nSent == 0 ? nZeros + 1 : 0;
            // A partial count still adds the whole message to expected, because its rest must
            // follow later.
            nPartial += nSent > 0 && nSent < static_cast<int>(kSize);
            if (nSent > 0)
                expected.append(kSize, static_cast<char>(message[0]));
        }
        EXPECT_GT(nPartial, 0) << "some message went out in part at first";
        std::string got;
        std::thread last;
        int nLast = -2;
        if (!bWatcher) {
            // The peer reads what it was given; the next write sends the rest of a message first.
            char buffer[65536];
            for (long n; (n = peer.Receive(buffer, sizeof buffer, kMustNotHappenMs)) > 0;)
                got.append(buffer, static_cast<std::size_t>(n));
            // The write runs on its own thread since it blocks until the peer reads below; its
            // 20000 '#' bytes must come after everything written before.
            last = std::thread([&] {
                const std::vector<BYTE> message(kSize, '#');
                nLast = client.Write(message.data(), kSize, kMustHappenMs);
            });
            expected.append(kSize, '#');
        }
        // With a watcher got is still empty, so the peer reads the whole expected text while the
        // watcher sends any rest of a part-sent message.
        ASSERT_LE(got.size(), expected.size());
        std::string rest(expected.size() - got.size(), '\0');
        EXPECT_TRUE(peer.ReceiveAll(rest.data(), rest.size(), kMustHappenMs));
        got += rest;
        if (last.joinable()) {
            last.join();
            EXPECT_EQ(nLast, static_cast<int>(kSize));
        }
        EXPECT_TRUE(got == expected) << "messages cut or lost";
        char c;
        // Below 1 covers both a time-out (-1) and a closed stream (0).
        EXPECT_LT(peer.Receive(&c, 1, kMustNotHappenMs), 1) << "nothing beyond the messages that were sent";
        client.Stop();
    }
}

// The peer-list mutex exists only for open datagram sockets: Stop must release it and empty the
// list, and a failed creation leaves none.
TEST_F(SocketComm, DatagramCreationOwnsThePeerListMutexUntilStop)
{
    InspectableSocket broadcast;
    CreateDatagram(broadcast, SO_BROADCAST | SO_REUSEADDR, false);
    EXPECT_TRUE(broadcast.IsBroadcast());
    EXPECT_NE(broadcast.PeerMutex(), nullptr);
    // Port 9 is only a list entry here; nothing is sent to it.
    broadcast.AddPeer(MakeAddr(m_address, 9));
    broadcast.Stop();
    EXPECT_FALSE(broadcast.IsOpen());
    EXPECT_FALSE(broadcast.IsBroadcast());
    EXPECT_EQ(broadcast.PeerMutex(), nullptr);
    EXPECT_TRUE(broadcast.Peers().empty());

    InspectableSocket plain;
    CreateDatagram(plain, 0, false);
    EXPECT_FALSE(plain.IsBroadcast());
    EXPECT_NE(plain.PeerMutex(), nullptr);

    InspectableSocket stream;
    ASSERT_TRUE(stream.CreateServerSocket("0", AF_INET, SOCK_STREAM, SO_BROADCAST));
    EXPECT_FALSE(stream.IsBroadcast()) << "the broadcast bit is for datagram sockets";
    EXPECT_EQ(stream.PeerMutex(), nullptr);

    nettest::UdpPeer occupant;
    ASSERT_TRUE(occupant.Bind(m_address));
    InspectableSocket clash;
    // The occupant holds the port without SO_REUSEADDR, so this bind fails although only
    // SO_BROADCAST is asked for.
    EXPECT_FALSE(clash.CreateServerSocket(std::to_string(occupant.Port()).c_str(), AF_INET, SOCK_DGRAM, SO_BROADCAST));
    EXPECT_FALSE(clash.IsOpen());
    EXPECT_FALSE(clash.IsBroadcast());
    EXPECT_EQ(clash.PeerMutex(), nullptr);
}

TEST_F(SocketComm, ReceivedDatagramsMoveTheirSenderToTheEnd)
{
    InspectableSocket server;
    CreateDatagram(server, SO_BROADCAST, false);
    const std::uint16_t port = PortOf(server);
    nettest::UdpPeer a, b;
    ASSERT_TRUE(a.Bind(m_address));
    ASSERT_TRUE(b.Bind(m_address));
    BYTE buffer[64];
    // After a, b and a again the list holds each sender once, with a last: a repeat sender moves
    // to the end instead of being added twice.
    for (nettest::UdpPeer* sender : {&a, &b, &a}) {
        ASSERT_TRUE(sender->SendTo(m_address, port, std::string("x")));
        ASSERT_EQ(server.Read(buffer, sizeof buffer, kMustHappenMs), 1);
    }
    EXPECT_EQ(server.Peers(), (std::vector<CSockAddr>{MakeAddr(m_address, b.Port()), MakeAddr(m_address, a.Port())}));
}

TEST_F(SocketComm, DatagramReadsWithAndWithoutTheAddressHeader)
{
    nettest::UdpPeer a;
    ASSERT_TRUE(a.Bind(m_address));
    const CSockAddr addrA = MakeAddr(m_address, a.Port());
    BYTE buffer[sizeof(MsgProxy)];

    InspectableSocket broadcast;
    CreateDatagram(broadcast, SO_BROADCAST, false);
    ASSERT_TRUE(a.SendTo(m_address, PortOf(broadcast), "", 0));
    EXPECT_EQ(broadcast.Read(buffer, sizeof buffer, kMustHappenMs), -1) << "an empty datagram";
    EXPECT_EQ(broadcast.Peers(), std::vector<CSockAddr>{addrA}) << "its sender is heard all the same";

    InspectableSocket header;
    CreateDatagram(header, 0, true);
    const std::uint16_t port = PortOf(header);
    ASSERT_TRUE(a.SendTo(m_address, port, "", 0));
    // With the address header each read starts with the sender's 16-byte CSockAddr, so an empty
    // datagram reads as 16 bytes and "hello" as 16 + 5 = 21.
    ASSERT_EQ(header.Read(buffer, sizeof buffer, kMustHappenMs), 16);
    EXPECT_EQ(std::memcmp(buffer, &addrA, 16), 0);

    ASSERT_TRUE(a.SendTo(m_address, port, std::string("hello")));
    ASSERT_EQ(header.Read(buffer, sizeof buffer, kMustHappenMs), 21);
    EXPECT_EQ(std::memcmp(buffer, &addrA, 16), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 16, 5), "hello");

    ASSERT_TRUE(a.SendTo(m_address, port, std::string("x")));
    // Clearing the error first makes sure the code checked below comes from this Read.
    SetLastError(0);
    EXPECT_EQ(header.Read(buffer, 15, kMustHappenMs), -1) << "no room for the header";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
}

TEST_F(SocketComm, DatagramWritesGoToTheHeaderAddressOrToEveryPeer)
{
    InspectableSocket header;
    CreateDatagram(header, 0, true);
    const std::uint16_t port = PortOf(header);
    nettest::UdpPeer a, b;
    ASSERT_TRUE(a.Bind(m_address));
    ASSERT_TRUE(b.Bind(m_address));
    char received[64];

    MsgProxy msgProxy;
    SetLastError(0);
    // 15 bytes cannot hold the 16-byte address, so the write is refused the same way as a short
    // header read.
    EXPECT_EQ(header.Write(reinterpret_cast<const BYTE*>(&msgProxy), 15), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

    msgProxy.addr = MakeAddr(m_address, a.Port());
    std::memcpy(msgProxy.data, "to-a", 4);
    // The result counts only the 4 payload bytes; b gets nothing, so the header's address alone
    // picks the target.
    EXPECT_EQ(header.Write(reinterpret_cast<const BYTE*>(&msgProxy), 16 + 4), 4);
    ASSERT_EQ(a.ReceiveFrom(received, sizeof received, kMustHappenMs), 4);
    EXPECT_EQ(std::string(received, 4), "to-a");
    EXPECT_EQ(b.ReceiveFrom(received, sizeof received, kMustNotHappenMs), -1);

    // 255.255.255.255 goes to the peers heard from; one that cannot be sent to leaves the list.
    BYTE buffer[sizeof(MsgProxy)];
    for (nettest::UdpPeer* sender : {&a, &b}) {
        ASSERT_TRUE(sender->SendTo(m_address, port, std::string("hi")));
        ASSERT_EQ(header.Read(buffer, sizeof buffer, kMustHappenMs), 18);
    }
    // A zero family makes sends to this entry fail, so the write to all below must drop it while a
    // and b stay.
    CSockAddr unreachable = MakeAddr(m_address, 9);
    unreachable.sin_family = 0;
    header.AddPeer(unreachable);
    msgProxy.addr = MakeAddr(0xFFFFFFFFu, 0);
    std::memcpy(msgProxy.data, "to-all", 6);
    EXPECT_EQ(header.Write(reinterpret_cast<const BYTE*>(&msgProxy), 16 + 6), 6);
    for (nettest::UdpPeer* peer : {&a, &b}) {
        ASSERT_EQ(peer->ReceiveFrom(received, sizeof received, kMustHappenMs), 6);
        EXPECT_EQ(std::string(received, 6), "to-all");
    }
    // a and b stay in the order they were heard from, and the unreachable entry is gone.
    EXPECT_EQ(header.Peers(), (std::vector<CSockAddr>{MakeAddr(m_address, a.Port()), MakeAddr(m_address, b.Port())}));

    InspectableSocket broadcast;
    CreateDatagram(broadcast, SO_BROADCAST, false);
    ASSERT_TRUE(a.SendTo(m_address, PortOf(broadcast), std::string("hi")));
    ASSERT_EQ(broadcast.Read(buffer, sizeof buffer, kMustHappenMs), 2);
    // Without the header the whole buffer is payload and goes to the peers heard from, here only
    // a.
    EXPECT_EQ(broadcast.Write(Bytes("whole"), 5), 5);
    ASSERT_EQ(a.ReceiveFrom(received, sizeof received, kMustHappenMs), 5);
    EXPECT_EQ(std::string(received, 5), "whole");
}

} // namespace
