// Socket communication: the IPv4 address value, the message record, and the socket class with
// its watcher thread that reports events and data to an owner.
#pragma once

#include "win32/error.h"
#include "win32/kernel.h"
#include "win32/types.h"
#include "win32/winsock.h"

#include <atomic>
#include <list>
#include <vector>

#define SOCKET_EVENT_ESTABLISHED 0
#define SOCKET_EVENT_FAILED 1
#define SOCKET_EVENT_ABANDONED 2
#define SOCKET_EVENT_ZERO_LENGTH 3

// A 16-byte IPv4 socket address, laid out as sockaddr_in.
class CSockAddr : public sockaddr_in {
public:
    CSockAddr();
    CSockAddr(const CSockAddr& addr);
    ~CSockAddr();

    CSockAddr& operator=(const CSockAddr& addr) { return Assign(addr); }
    CSockAddr& Assign(const CSockAddr& addr);
    void AssignBytes(const BYTE* pBytes);
    BOOL SameAs(const CSockAddr& addr) const;
    bool operator==(const CSockAddr& addr) const { return SameAs(addr) != FALSE; }
    bool After(const CSockAddr& addr) const;
    bool Before(const CSockAddr& addr) const;
    void Zero();
    bool IsEmpty() const;
    BOOL SetFromText(LPCTSTR pszHost, LPCTSTR pszService, int nFamily);
    ULONG GetAddress() const { return sin_addr.s_addr; }
    USHORT GetPort() const { return sin_port; }
    SOCKADDR* AsSockAddr() { return reinterpret_cast<SOCKADDR*>(this); }
    const SOCKADDR* AsSockAddr() const { return reinterpret_cast<const SOCKADDR*>(this); }
    static int ByteSize() { return sizeof(sockaddr_in); }

private:
    void CopyFrom(const CSockAddr& addr);
    // Family, port and address, byte for byte: negative, zero or positive.
    int CompareHead(const CSockAddr& addr) const;
};

static_assert(sizeof(CSockAddr) == 16, "CSockAddr is a sockaddr_in");

// The message record: an address header followed by the message bytes.
struct MsgProxy {
    MsgProxy() {}
    ~MsgProxy() {}

    CSockAddr addr;
    BYTE data[2048];
};

static_assert(sizeof(MsgProxy) == 2064, "MsgProxy is one contiguous buffer");

class CSocketComm;

// Whoever a socket's watcher reports to; called on the watcher's thread.
class CSocketOwner {
public:
    virtual ~CSocketOwner() = default;
    virtual void OnSocketEvent(int nEvent, CSocketComm* pSocket) = 0;
    // A chunk that the socket read, with the socket, for an owner that keeps something of each connection.
    virtual void OnSocketData(CSocketComm* pSocket, const char* pData, unsigned nLen) = 0;
    // A read of the socket's watcher that found nothing within its limit; by default nothing.
    virtual void OnSocketQuiet(CSocketComm* /* pSocket */) {}
    // How long the watcher's next read may wait before the owner wants a pass (OnSocketQuiet), in
    // milliseconds; the watcher never waits longer than its own limit. By default no wish: INFINITE.
    virtual DWORD GetQuietWait(CSocketComm* /* pSocket */) { return INFINITE; }
    // The watcher's last call once it has read: its reading ends, whatever ended it (the peer, a failure,
    // or a close by Stop, which waits for this call); by default nothing.
    virtual void OnSocketEnd(CSocketComm* /* pSocket */) {}
};

class CSocketComm {
public:
    CSocketComm();
    virtual ~CSocketComm();
    CSocketComm(const CSocketComm&) = delete;
    CSocketComm& operator=(const CSocketComm&) = delete;

    bool IsOpen() const { return m_socket.load() != INVALID_SOCKET; }
    bool IsStarted() const { return m_hWatcher != NULL; }
    bool IsServer() const { return m_bServerMode; }
    bool HasAddressHeader() const { return m_bAddressHeader; }
    bool IsBroadcast() const { return m_bBroadcastMode.load(); }
    SOCKET GetSocket() const { return m_socket.load(); }
    void SetOwnerDialog(CSocketOwner* pOwner) { m_pOwner.store(pOwner); }
    void SetServerMode(bool bServerMode);
    void SetAddressHeader(bool bAddressHeader);
    // A stream server that keeps its listening socket after the accept, with the connections waiting in
    // its backlog, for its owner to hand on to another object (TakeListener, AdoptListener); set while no
    // watcher runs.
    void SetKeepListener(bool bKeepListener);
    // The kept listening socket, now the caller's; INVALID_SOCKET when there is none.
    SOCKET TakeListener() { return m_listenKept.exchange(INVALID_SOCKET); }
    // A closed object opens as a stream server on a listening socket taken from another.
    BOOL AdoptListener(SOCKET sock);
    void LockPeerList();
    void UnlockPeerList();
    void AddPeer(const CSockAddr& addr);
    void RemovePeer(const CSockAddr& addr);

    static SOCKET AcceptConnection(SOCKET sock);
    static BOOL ShutdownSocket(SOCKET sock);
    static USHORT PortFromService(LPCTSTR pszService);
    static ULONG AddressFromHost(LPCTSTR pszHost);
    static BOOL GetLocalHostName(LPTSTR pszName, UINT nSize);
    static BOOL GetLocalAddressText(LPTSTR pszAddress, UINT nSize);

    BOOL CreateServerSocket(LPCTSTR pszService, int nFamily, int nType, UINT uOptions);
    BOOL ConnectToServer(LPCTSTR pszHost, LPCTSTR pszService, int nFamily, int nType);
    void CloseSocket();
    // dwTimeout in milliseconds, INFINITE for none.
    int Read(LPBYTE lpBuffer, DWORD dwSize, DWORD dwTimeout = INFINITE);
    // Waits at most dwTimeout in all, the wait for the write lock included. On a connection, the part of
    // a message that the peer did not take in time goes out before the next message (or by the watcher
    // once the peer reads again), so that messages are never cut short or mixed; a message that finds
    // such a rest still waiting when its time is up is not sent at all.
    int Write(const BYTE* lpBuffer, DWORD dwCount, DWORD dwTimeout = INFINITE);
    BOOL GetPeerAddress(CSockAddr& addr) const;
    BOOL GetLocalSockName(CSockAddr& addr) const;

    BOOL StartWatcher();
    void Stop();

protected:
    virtual void NotifyData(const BYTE* lpBuffer, DWORD dwCount);
    virtual void NotifyEvent(int nEvent);
    virtual void WatchLoop();

    static unsigned WINAPI WatcherThreadEntry(LPVOID pThis);

    std::atomic<SOCKET> m_socket;
    HANDLE m_hWatcher;
    bool m_bServerMode;
    bool m_bAddressHeader;
    std::atomic<bool> m_bBroadcastMode;
    std::list<CSockAddr> m_peers;
    HANDLE m_hPeerMutex;
    std::atomic<CSocketOwner*> m_pOwner;
    bool m_bKeepListener;
    // The listening socket after the accept, when it is kept; closed by CloseSocket and Stop unless taken.
    std::atomic<SOCKET> m_listenKept;
    // Held by Write from the wait for readiness to the last send.
    HANDLE m_hWriteLock;
    // Under the write lock: the rest of a message that the connection m_pendingSocket has not taken yet.
    std::vector<BYTE> m_pending;
    SOCKET m_pendingSocket;
    std::atomic<bool> m_bHasPending;
    // The socket of a connect under way, which CloseSocket (STOP, on the same thread while the connect
    // serves messages) closes so that the connect ends at once.
    std::atomic<SOCKET> m_connecting;

private:
    int WriteLocked(SOCKET sock, const BYTE* lpBuffer, DWORD dwCount, DWORD dwStart, DWORD dwTimeout);
    int WriteStream(SOCKET sock, const BYTE* lpBuffer, DWORD dwCount, DWORD dwStart, DWORD dwTimeout);
    // What became of a waiting rest: all of it has gone (or there was none), some of it is still waiting,
    // or the send failed and the rest was dropped.
    enum class PendingRest { Sent, Waiting, Failed };
    // Under the write lock: sends what it can of the waiting rest within the limit begun at dwStart.
    PendingRest SendPending(SOCKET sock, DWORD dwStart, DWORD dwTimeout);
    // Called by the watcher after each read: sends what the peer takes at once of a waiting rest; it waits
    // neither for the write lock nor for the peer.
    void FlushPending();
    BOOL AcceptOnce(CSocketOwner* pOwner);
    void RaiseEvent(CSocketOwner* pOwner, int nEvent);
    static BOOL WaitReady(SOCKET sock, BOOL bWrite, DWORD dwTimeout);
    // Sends until every byte went or the limit begun at dwStart passed: the count sent, or -1 when the
    // send failed before any byte went.
    static int SendWithin(SOCKET sock, const BYTE* lpBuffer, DWORD dwCount, DWORD dwStart, DWORD dwTimeout);
    static void SetNonBlocking(SOCKET sock);
    static BOOL IsStreamSocket(SOCKET sock);
};
