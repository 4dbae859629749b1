// The socket tests' fixture (Windows Sockets started, this machine's own address pinned to loopback),
// an owner that records what a watcher reports, and a socket that shows its inner state.
#pragma once

#include "net/socketcomm.h"
#include "peer.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace nettest {

// Time limits: long for what must happen, short for what must not have happened yet.
constexpr int kMustHappenMs = 5000;
constexpr int kMustNotHappenMs = 300;
// What must happen at once: far above what it needs, so that a loaded machine or a sanitizer passes.
constexpr int kAtOnceMs = 2000;

class NetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::testing::PinLocalHostAddresses({kLocalAddress});
        WSADATA wsaData;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &wsaData), 0);
        m_started = true;
    }
    void TearDown() override
    {
        if (m_started)
            WSACleanup();
    }

    bool m_started = false;
    const std::uint32_t m_address = kLocalAddress; // this machine's first address, host byte order
};

inline CSockAddr MakeAddr(std::uint32_t address, std::uint16_t port)
{
    CSockAddr addr;
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(address);
    return addr;
}

inline const BYTE* Bytes(const std::string& text) { return reinterpret_cast<const BYTE*>(text.data()); }

class RecordingOwner : public CSocketOwner {
public:
    using Event = std::pair<int, CSocketComm*>;

    void OnSocketEvent(int nEvent, CSocketComm* pSocket) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.emplace_back(nEvent, pSocket);
        m_changed.notify_all();
    }
    void OnSocketData(CSocketComm* /* pSocket */, const char* pData, unsigned nLen) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunks.emplace_back(pData, nLen);
        m_data.append(pData, nLen);
        m_changed.notify_all();
    }

    bool WaitForEvents(std::size_t count, int timeoutMs = kMustHappenMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_events.size() >= count; });
    }
    bool WaitForData(std::size_t bytes, int timeoutMs = kMustHappenMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_data.size() >= bytes; });
    }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> Chunks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_chunks;
    }
    std::string Data()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_data;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::vector<std::string> m_chunks;
    std::string m_data;
};

// Shows the peer list and the peer-list mutex.
class InspectableSocket : public CSocketComm {
public:
    std::vector<CSockAddr> Peers()
    {
        LockPeerList();
        std::vector<CSockAddr> peers(m_peers.begin(), m_peers.end());
        UnlockPeerList();
        return peers;
    }
    HANDLE PeerMutex() const { return m_hPeerMutex; }
};

} // namespace nettest
