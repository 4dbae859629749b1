// The watcher thread: accept-once, events, data to the owner, Stop.
#include "net_fixture.h"
#include "support/poll.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using nettest::Bytes;
using nettest::InspectableSocket;
using nettest::kMustHappenMs;
using nettest::kMustNotHappenMs;
using nettest::MakeAddr;
using nettest::RecordingOwner;
using Event = RecordingOwner::Event;

// Reads the object's local address and returns its port in host byte order, or 0 when that address
// can't be read; the ntohs shows that GetPort gives the port in network order.
std::uint16_t PortOf(const CSocketComm& socket)
{
    CSockAddr local;
    return socket.GetLocalSockName(local) ? ntohs(local.GetPort()) : 0;
}

// A failed ASSERT inside these helpers ends only the helper and not the test, so callers rely on
// their later checks failing as well, or on HasFatalFailure as the five-hundred-cycle test does.
class Watcher : public nettest::NetTest {
protected:
    // A started stream server, as the telnet console sets one up.
    void StartServer(CSocketComm& server, CSocketOwner* pOwner)
    {
        // Owner and modes are set before StartWatcher because, as the tests below show, a running
        // watcher keeps the owner it started with and ignores mode changes.
        server.SetOwnerDialog(pOwner);
        server.SetServerMode(true);
        server.SetAddressHeader(false);
        // The service "0" leaves the choice of port to the system; the tests read it back with
        // PortOf.
        ASSERT_TRUE(server.CreateServerSocket("0", AF_INET, SOCK_STREAM, 0));
        ASSERT_TRUE(server.StartWatcher());
    }

    void StartClient(CSocketComm& client, CSocketOwner* pOwner, nettest::TcpListener& listener,
                     nettest::TcpPeer& peer)
    {
        client.SetOwnerDialog(pOwner);
        client.SetServerMode(false);
        ASSERT_TRUE(client.ConnectToServer(nettest::DottedText(m_address).c_str(),
                                           std::to_string(listener.Port()).c_str(), AF_INET, SOCK_STREAM));
        ASSERT_TRUE(client.StartWatcher());
        // The client's watcher is already running when the listener accepts, so the peer is the
        // far end of that client's one connection; a timed-out Accept gives a peer that isn't
        // open.
        peer = listener.Accept(kMustHappenMs);
        ASSERT_TRUE(peer.IsOpen());
    }

    void StartDatagramServer(CSocketComm& server, CSocketOwner* pOwner, UINT uOptions, bool bAddressHeader)
    {
        // uOptions goes straight to CreateServerSocket, and bAddressHeader decides whether each
        // datagram reaches the owner with the sender's address in front of it.
        server.SetOwnerDialog(pOwner);
        server.SetServerMode(true);
        server.SetAddressHeader(bAddressHeader);
        ASSERT_TRUE(server.CreateServerSocket("0", AF_INET, SOCK_DGRAM, uOptions));
        ASSERT_TRUE(server.StartWatcher());
    }
};

TEST_F(Watcher, StreamServerAcceptsOnceThenServesThatConnection)
{
    RecordingOwner owner;
    CSocketComm server;
    StartServer(server, &owner);
    // The port and the listening handle are read before any peer connects, because after the
    // accept GetSocket returns the accepted socket instead.
    const std::uint16_t port = PortOf(server);
    const SOCKET listener = server.GetSocket();

    nettest::TcpPeer first;
    ASSERT_TRUE(first.Connect(m_address, port));
    ASSERT_TRUE(owner.WaitForEvents(1));
    EXPECT_EQ(owner.Events(), (std::vector<Event>{{SOCKET_EVENT_ESTABLISHED, &server}}));
    EXPECT_NE(server.GetSocket(), listener);
    CSockAddr peerAddr;
    ASSERT_TRUE(server.GetPeerAddress(peerAddr));
    // The peer address the object reports must be the client's own local address and port.
    EXPECT_EQ(peerAddr, MakeAddr(m_address, first.LocalPort()));

    nettest::TcpPeer second;
    EXPECT_FALSE(second.Connect(m_address, port)) << "listening ended with the accept";

    ASSERT_TRUE(first.Send("abc"));
    ASSERT_TRUE(owner.WaitForData(3));
    EXPECT_EQ(owner.Data(), "abc");
    // Write returns the number of bytes it sent, here 3.
    EXPECT_EQ(server.Write(Bytes("xyz"), 3), 3);
    char received[3];
    ASSERT_TRUE(first.ReceiveAll(received, 3, kMustHappenMs));
    EXPECT_EQ(std::string(received, 3), "xyz");

    // Only the ESTABLISHED event is left after Stop.
    server.Stop();
    EXPECT_EQ(owner.Events().size(), 1u) << "a stop raises nothing";
}

// A server that keeps its listener hands it, with the peers waiting in its backlog, to the next object;
// a listener that nobody took closes with its object.
TEST_F(Watcher, AKeptListenerServesThePeersThatConnectedMeanwhile)
{
    RecordingOwner owner;
    CSocketComm first, second;
    first.SetKeepListener(true);
    StartServer(first, &owner);
    const std::uint16_t port = PortOf(first);
    nettest::TcpPeer a, b;
    ASSERT_TRUE(a.Connect(m_address, port));
    // With SetKeepListener the listener stays open after the first accept, so b's connect succeeds
    // and b waits in the backlog.
    ASSERT_TRUE(b.Connect(m_address, port)) << "the kept listener still takes connections";
    ASSERT_TRUE(owner.WaitForEvents(1));

    const SOCKET listener = first.TakeListener();
    ASSERT_NE(listener, INVALID_SOCKET);
    EXPECT_EQ(first.TakeListener(), INVALID_SOCKET) << "taken once";
    second.SetOwnerDialog(&owner);
    second.SetServerMode(true);
    second.SetKeepListener(true);
    // AdoptListener needs an object with no open socket, which is why the second call on the same
    // object fails.
    ASSERT_TRUE(second.AdoptListener(listener));
    EXPECT_FALSE(second.AdoptListener(listener)) << "an open object adopts nothing";
    ASSERT_TRUE(second.StartWatcher());
    // The second watcher accepts b straight from the backlog, without any new connect.
    ASSERT_TRUE(owner.WaitForEvents(2));
    EXPECT_EQ(owner.Events(), (std::vector<Event>{{SOCKET_EVENT_ESTABLISHED, &first},
                                                  {SOCKET_EVENT_ESTABLISHED, &second}}));
    // Each object writes to its own peer; a byte arriving at each peer shows that a went to first
    // and b went to second.
    for (auto [server, peer] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
        EXPECT_EQ(server->Write(Bytes("x"), 1), 1);
        char c;
        EXPECT_EQ(peer->Receive(&c, 1, kMustHappenMs), 1);
    }

    second.Stop();
    nettest::TcpPeer late;
    EXPECT_FALSE(late.Connect(m_address, port)) << "Stop closed the listener that second kept";
    // After TakeListener, first holds only its accepted connection, so its Stop closes nothing
    // that second relies on.
    first.Stop();
}

TEST_F(Watcher, StopDuringThePendingAcceptReturnsPromptlyWithoutEvent)
{
    RecordingOwner owner;
    CSocketComm server;
    StartServer(server, &owner);
    // The pause lets the watcher reach its blocking accept, so Stop has to end a call that is
    // waiting.
    Sleep(100);
    const auto start = Clock::now();
    server.Stop();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LT(elapsed, nettest::kAtOnceMs);
    EXPECT_FALSE(server.IsOpen());
    EXPECT_FALSE(server.IsStarted());
    EXPECT_TRUE(owner.Events().empty());
    // Stop closed the socket, and StartWatcher fails until a new socket is created.
    EXPECT_FALSE(server.StartWatcher()) << "a closed object starts nothing";
    EXPECT_FALSE(server.IsStarted());
}

TEST_F(Watcher, PeerClosingTheStreamGivesExactlyOneAbandoned)
{
    RecordingOwner owner;
    CSocketComm server;
    StartServer(server, &owner);
    nettest::TcpPeer peer;
    ASSERT_TRUE(peer.Connect(m_address, PortOf(server)));
    ASSERT_TRUE(owner.WaitForEvents(1));

    peer.Close();
    ASSERT_TRUE(owner.WaitForEvents(2));
    // The extra wait gives a duplicate ABANDONED event time to appear before the list is compared.
    Sleep(kMustNotHappenMs);
    EXPECT_EQ(owner.Events(), (std::vector<Event>{{SOCKET_EVENT_ESTABLISHED, &server},
                                                  {SOCKET_EVENT_ABANDONED, &server}}));
    EXPECT_TRUE(server.IsOpen());
    EXPECT_FALSE(server.StartWatcher()) << "the ended watcher keeps its handle until Stop";

    server.Stop();
    EXPECT_FALSE(server.IsStarted());
    EXPECT_EQ(owner.Events().size(), 2u);

    // The object serves again after Stop.
    ASSERT_TRUE(server.CreateServerSocket("0", AF_INET, SOCK_STREAM, 0));
    EXPECT_TRUE(server.StartWatcher());
    server.Stop();
}

TEST_F(Watcher, ClientWatcherDeliversDataToTheOwnerItStartedWith)
{
    nettest::TcpListener listener;
    ASSERT_TRUE(listener.Listen(m_address));
    RecordingOwner owner;
    CSocketComm client;
    nettest::TcpPeer peer;
    StartClient(client, &owner, listener, peer);

    ASSERT_TRUE(peer.Send("hello"));
    ASSERT_TRUE(owner.WaitForData(5));
    EXPECT_EQ(owner.Data(), "hello");

    RecordingOwner later;
    client.SetOwnerDialog(&later);
    ASSERT_TRUE(peer.Send("again"));
    // WaitForData counts every byte received so far: 5 from "hello" plus 5 from "again" gives 10.
    ASSERT_TRUE(owner.WaitForData(10)) << "a running watcher keeps the owner it started with";
    EXPECT_EQ(owner.Data(), "helloagain");
    EXPECT_TRUE(owner.Events().empty()) << "a client raises no SOCKET_EVENT_ESTABLISHED";
    EXPECT_TRUE(later.Data().empty());
    client.Stop();
}

TEST_F(Watcher, WithoutAnOwnerTheWatcherStillAcceptsAndReads)
{
    CSocketComm server;
    StartServer(server, nullptr);
    const SOCKET listener = server.GetSocket();
    nettest::TcpPeer first;
    ASSERT_TRUE(first.Connect(m_address, PortOf(server)));
    // With no owner there is no ESTABLISHED event to wait for, so the test polls until GetSocket
    // moves from the listening handle to the accepted one.
    support::PollUntil([&] { return server.GetSocket() != listener; }, kMustHappenMs);
    EXPECT_NE(server.GetSocket(), listener);
    nettest::TcpPeer second;
    EXPECT_FALSE(second.Connect(m_address, PortOf(server)));

    // Data and the end of the stream reach nobody.
    ASSERT_TRUE(first.Send("dropped"));
    // Data and then the end of the stream arrive with no owner; the wait gives the watcher time to
    // handle both before Stop, which must still end the watcher.
    first.Close();
    Sleep(kMustNotHappenMs);
    server.Stop();
    EXPECT_FALSE(server.IsStarted());
}

TEST_F(Watcher, AddressHeaderDatagramServerReadsWithoutAccepting)
{
    RecordingOwner owner;
    CSocketComm server;
    StartDatagramServer(server, &owner, 0, true);
    nettest::UdpPeer sender;
    ASSERT_TRUE(sender.Bind(m_address));
    // The expected header is built from the sender's own bound address and port.
    const CSockAddr addrSender = MakeAddr(m_address, sender.Port());

    ASSERT_TRUE(sender.SendTo(m_address, PortOf(server), std::string("12345")));
    // A 16-byte address header plus the 5 payload bytes makes the 21 bytes waited for.
    ASSERT_TRUE(owner.WaitForData(21));
    const std::vector<std::string> chunks = owner.Chunks();
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(chunks[0].size(), 21u);
    // The header is compared byte for byte with the first 16 bytes of a CSockAddr.
    EXPECT_EQ(std::memcmp(chunks[0].data(), &addrSender, 16), 0);
    EXPECT_EQ(chunks[0].substr(16), "12345");

    // An empty datagram reaches the owner as the SOCKET_EVENT_ZERO_LENGTH event, not as data.
    ASSERT_TRUE(sender.SendTo(m_address, PortOf(server), "", 0));
    ASSERT_TRUE(owner.WaitForEvents(1));
    EXPECT_EQ(owner.Events(), (std::vector<Event>{{SOCKET_EVENT_ZERO_LENGTH, &server}}));
    server.Stop();
}

TEST_F(Watcher, BroadcastModeReadsOnAfterAFailedRead)
{
    RecordingOwner owner;
    CSocketComm server;
    StartDatagramServer(server, &owner, SO_BROADCAST, false);
    nettest::UdpPeer sender;
    ASSERT_TRUE(sender.Bind(m_address));

    // In this SO_BROADCAST mode an empty datagram is reported as ABANDONED, yet the watcher keeps
    // reading, as the later "go" shows.
    ASSERT_TRUE(sender.SendTo(m_address, PortOf(server), "", 0));
    ASSERT_TRUE(owner.WaitForEvents(1));
    ASSERT_TRUE(sender.SendTo(m_address, PortOf(server), std::string("go")));
    // Without an address header the owner gets only the 2 payload bytes.
    ASSERT_TRUE(owner.WaitForData(2));
    EXPECT_EQ(owner.Data(), "go");
    EXPECT_EQ(owner.Events(), (std::vector<Event>{{SOCKET_EVENT_ABANDONED, &server}}));
    server.Stop();
}

TEST_F(Watcher, StartRulesAndModeFlagsWhileStarted)
{
    CSocketComm server;
    // An object with no socket has nothing to watch, so StartWatcher fails.
    EXPECT_FALSE(server.StartWatcher());
    server.SetServerMode(true);
    ASSERT_TRUE(server.CreateServerSocket("0", AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(server.StartWatcher());
    EXPECT_TRUE(server.IsStarted());
    EXPECT_FALSE(server.StartWatcher());

    // While the watcher runs, both setters leave the flags unchanged.
    server.SetServerMode(false);
    server.SetAddressHeader(true);
    EXPECT_TRUE(server.IsServer());
    EXPECT_FALSE(server.HasAddressHeader());

    server.Stop();
    // After Stop the same setters take effect.
    server.SetServerMode(false);
    server.SetAddressHeader(true);
    EXPECT_FALSE(server.IsServer());
    EXPECT_TRUE(server.HasAddressHeader());
}

// An owner that wants its passes without waiting, and hears the watcher's end.
class PacedOwner : public RecordingOwner {
public:
    // A wait of 0 asks for quiet passes with no pause between them; OnSocketQuiet only counts
    // them.
    DWORD GetQuietWait(CSocketComm*) override { return 0; }
    void OnSocketQuiet(CSocketComm*) override { m_quiet++; }
    void OnSocketEnd(CSocketComm*) override
    {
        // The end callback saves the quiet count and the event count at that moment, so the test
        // can later prove that nothing came after it.
        m_quietAtEnd = m_quiet.load();
        m_eventsAtEnd = Events().size();
        m_ends++;
    }

    // The fields are atomic because the watcher thread writes them while the test thread reads
    // them.
    std::atomic<int> m_quiet{0};
    std::atomic<int> m_quietAtEnd{-1};
    std::atomic<std::size_t> m_eventsAtEnd{0};
    std::atomic<int> m_ends{0};
};

// The owner's wish makes the quiet passes come sooner than the read's own 100 ms; the watcher's end is its
// last call to the owner, once, whether Stop or the peer ended it.
TEST_F(Watcher, TheOwnerPacesTheQuietPassesAndHearsTheEndLast)
{
    // The loop covers both ways a watcher can end: by Stop, and by the peer leaving first.
    for (bool bPeerLeaves : {false, true}) {
        SCOPED_TRACE(bPeerLeaves ? "the peer leaves" : "Stop");
        PacedOwner owner;
        CSocketComm client;
        nettest::TcpListener listener;
        ASSERT_TRUE(listener.Listen(m_address));
        nettest::TcpPeer peer;
        StartClient(client, &owner, listener, peer);
        // Reads of 100 ms would give 20 passes in 2 s at the most.
        support::PollUntil([&] { return owner.m_quiet >= 25; }, nettest::kAtOnceMs);
        EXPECT_GE(owner.m_quiet.load(), 25);
        EXPECT_EQ(owner.m_ends.load(), 0);

        if (bPeerLeaves) {
            peer.Close();
            ASSERT_TRUE(owner.WaitForEvents(1));
            // When the peer leaves, the test waits for the end callback before calling Stop, and
            // Stop must not raise a second one.
            support::PollUntil([&] { return owner.m_ends != 0; }, kMustHappenMs);
        }
        client.Stop();
        EXPECT_EQ(owner.m_ends.load(), 1);
        EXPECT_EQ(owner.m_quietAtEnd.load(), owner.m_quiet.load()) << "no pass after the end";
        EXPECT_EQ(owner.m_eventsAtEnd.load(), owner.Events().size()) << "no event after the end";
        // Leaving raises one event, the peer's; ending by Stop raises none.
        EXPECT_EQ(owner.Events().size(), bPeerLeaves ? 1u : 0u);
    }
}

TEST_F(Watcher, FiveHundredStartsAndStopsLeaveNoThreadOrDescriptor)
{
    nettest::TcpListener listener;
    ASSERT_TRUE(listener.Listen(m_address));
    CSocketComm socket;
    // Servers wait in their accept, clients in their reads.
    auto cycle = [&](int i) {
        // Even cycles run a server waiting in accept, odd cycles a client waiting in its reads.
        if (i % 2 == 0) {
            socket.SetServerMode(true);
            ASSERT_TRUE(socket.CreateServerSocket("0", AF_INET, SOCK_STREAM, 0));
            ASSERT_TRUE(socket.StartWatcher());
            socket.Stop();
        } else {
            nettest::TcpPeer peer;
            StartClient(socket, nullptr, listener, peer);
            socket.Stop();
        }
    };
    // One cycle of each kind runs before the counts are taken, so whatever a first use opens once
    // is part of the baseline.
    cycle(0);
    cycle(1);
    const int descriptors = nettest::CountOpenDescriptors();
    const int threads = nettest::CountThreads();
    // HasFatalFailure ends the loop once an ASSERT inside the lambda has failed, since that ASSERT
    // returned only from the lambda.
    for (int i = 0; i < 500 && !HasFatalFailure(); ++i)
        cycle(i);

    EXPECT_EQ(nettest::CountOpenDescriptors(), descriptors);
    // A thread leaves the system a moment after it has ended; on a loaded machine the last cycles' may
    // still be leaving when the threads are counted.
    support::PollUntil([&] { return nettest::CountThreads() <= threads; }, kMustHappenMs);
    EXPECT_LE(nettest::CountThreads(), threads);
}

} // namespace
