// CSocketComm: server creation, connection, reads and writes with a time limit, the peer list,
// and the watcher thread.
// Rules of the writes: connections are non-blocking, so that no send waits beyond Write's limit; the
// limit covers the wait for the write lock too. What a peer did not take of a message in time stays in
// m_pending and goes out, under the write lock, before any later message on that connection (or in the
// watcher's next pass), so that the peer never sees a message cut short or two mixed.
#include "net/socketcomm.h"

#include "afx.h"

#include <climits>
#include <cstring>

namespace {

// Wraps one Winsock socket that serves as a stream server, a stream client or a datagram endpoint,
// and a watcher thread that reads it and reports to a CSocketOwner. CreateServerSocket,
// ConnectToServer or AdoptListener fill m_socket. StartWatcher then runs WatchLoop, which for a
// stream server first swaps the listener for the one accepted connection, then repeats Read, an
// owner callback and FlushPending until the socket closes. Datagram sockets keep m_peers, the
// senders that Read records and that broadcast writes go to. kHeaderBytes is the 16-byte address
// that leads each message in header mode.
const DWORD kHeaderBytes = sizeof(CSockAddr);
// The watcher's read limit, in milliseconds.
const DWORD kWatchReadTimeout = 100;

// send, recv and their kin take an int length, so a count is capped: 3,000,000,000 becomes
// 2,147,483,647, and one call handles at most that many bytes.
int ClampLength(DWORD dwLength) { return dwLength > INT_MAX ? INT_MAX : static_cast<int>(dwLength); }

// What is left of a time limit that began at dwStart; INFINITE stays INFINITE.
DWORD TimeLeft(DWORD dwStart, DWORD dwTimeout)
{
    if (dwTimeout == INFINITE)
        return INFINITE;
    // Unsigned subtraction stays right across the wrap of GetTickCount: a start of 0xFFFFFF00 and
    // a now of 0x100 give 0x200 ms spent. With a 500 ms limit, 180 ms spent leaves 320 and 600 ms
    // spent leaves 0, so WaitReady only polls.
    DWORD dwSpent = GetTickCount() - dwStart;
    return dwSpent >= dwTimeout ? 0 : dwTimeout - dwSpent;
}

// Used for SO_REUSEADDR and SO_BROADCAST, whose values are also the bits that CreateServerSocket
// tests in uOptions.
BOOL SetOptionOn(SOCKET sock, int nOption)
{
    int nValue = 1;
    return setsockopt(sock, SOL_SOCKET, nOption, reinterpret_cast<const char*>(&nValue), sizeof nValue) !=
           SOCKET_ERROR;
}

} // namespace

// Every socket field starts as INVALID_SOCKET, so IsOpen is false until an open call succeeds. The
// write lock lives as long as the object; the peer mutex is made only by a datagram
// CreateServerSocket.
CSocketComm::CSocketComm()
    : m_socket(INVALID_SOCKET), m_hWatcher(NULL), m_bServerMode(false), m_bAddressHeader(false),
      m_bBroadcastMode(false), m_hPeerMutex(NULL), m_pOwner(NULL), m_bKeepListener(false),
      m_listenKept(INVALID_SOCKET), m_hWriteLock(CreateMutex(NULL, FALSE, NULL)), m_pendingSocket(INVALID_SOCKET),
      m_bHasPending(false), m_connecting(INVALID_SOCKET)
{
}

CSocketComm::~CSocketComm()
{
    // Stop comes first, so the watcher, which may take the write lock in FlushPending, has ended
    // before that lock is closed.
    Stop();
    if (m_hWriteLock != NULL)
        CloseHandle(m_hWriteLock);
}

void CSocketComm::NotifyData(const BYTE*, DWORD) {}

void CSocketComm::NotifyEvent(int) {}

void CSocketComm::SetServerMode(bool bServerMode)
{
    // These setters act only while no watcher runs, because WatchLoop and AcceptOnce read the
    // flags once the thread has started.
    if (m_hWatcher == NULL)
        m_bServerMode = bServerMode;
}

void CSocketComm::SetAddressHeader(bool bAddressHeader)
{
    if (m_hWatcher == NULL)
        m_bAddressHeader = bAddressHeader;
}

void CSocketComm::SetKeepListener(bool bKeepListener)
{
    if (m_hWatcher == NULL)
        m_bKeepListener = bKeepListener;
}

BOOL CSocketComm::AdoptListener(SOCKET sock)
{
    // The object must be closed. With SetServerMode(true) set, the watcher accepts on an adopted
    // listener just as on its own.
    if (IsOpen() || sock == INVALID_SOCKET)
        return FALSE;
    m_socket = sock;
    return TRUE;
}

void CSocketComm::LockPeerList()
{
    // The peer mutex exists only from a datagram CreateServerSocket until Stop; otherwise lock and
    // unlock do nothing.
    if (m_hPeerMutex != NULL)
        WaitForSingleObject(m_hPeerMutex, INFINITE);
}

void CSocketComm::UnlockPeerList()
{
    if (m_hPeerMutex != NULL)
        ReleaseMutex(m_hPeerMutex);
}

void CSocketComm::AddPeer(const CSockAddr& addr)
{
    LockPeerList();
    // No duplicate check here, while RemovePeer's std::list::remove drops every equal entry.
    m_peers.push_back(addr);
    UnlockPeerList();
}

void CSocketComm::RemovePeer(const CSockAddr& addr)
{
    LockPeerList();
    m_peers.remove(addr);
    UnlockPeerList();
}

SOCKET CSocketComm::AcceptConnection(SOCKET sock) { return accept(sock, NULL, NULL); }

BOOL CSocketComm::ShutdownSocket(SOCKET sock)
{
    // Shutdown comes before close so the peer sees the end; its result is ignored, so a socket
    // that never connected still closes.
    shutdown(sock, SD_BOTH);
    return closesocket(sock) != SOCKET_ERROR;
}

BOOL CSocketComm::IsStreamSocket(SOCKET sock)
{
    int nType = 0;
    int nLength = sizeof nType;
    return getsockopt(sock, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&nType), &nLength) != SOCKET_ERROR &&
           nType == SOCK_STREAM;
}

BOOL CSocketComm::WaitReady(SOCKET sock, BOOL bWrite, DWORD dwTimeout)
{
    fd_set fdSet;
    FD_ZERO(&fdSet);
    FD_SET(sock, &fdSet);
    timeval tv;
    tv.tv_sec = static_cast<LONG>(dwTimeout / 1000);
    tv.tv_usec = static_cast<LONG>((dwTimeout % 1000) * 1000);
    // select returns 0 on a time-out and SOCKET_ERROR on a failure, and both give FALSE. A limit
    // of 2500 ms becomes 2 s and 500000 µs; INFINITE passes no timeval, so the wait has no limit.
    int nReady = select(static_cast<int>(sock) + 1, bWrite ? NULL : &fdSet, bWrite ? &fdSet : NULL, NULL,
                        dwTimeout == INFINITE ? NULL : &tv);
    return nReady > 0;
}

// Sockets are non-blocking: a send takes what fits at once, and Write itself waits for room within its limit.
void CSocketComm::SetNonBlocking(SOCKET sock)
{
    u_long ulOn = 1;
    ioctlsocket(sock, FIONBIO, &ulOn);
}

BOOL CSocketComm::CreateServerSocket(LPCTSTR pszService, int nFamily, int nType, UINT uOptions)
{
    // m_socket is set only after every step has passed, so any failure leaves the object closed.
    // SO_BROADCAST counts only for a datagram socket, and it puts Read and Write into peer-list
    // mode.
    if (IsOpen())
        return FALSE;
    SOCKET sock = socket(nFamily, nType, 0);
    if (sock == INVALID_SOCKET)
        return FALSE;
    if ((uOptions & SO_REUSEADDR) && !SetOptionOn(sock, SO_REUSEADDR)) {
        closesocket(sock);
        return FALSE;
    }
    if (nType == SOCK_DGRAM) {
        if (uOptions & SO_BROADCAST) {
            if (!SetOptionOn(sock, SO_BROADCAST)) {
                closesocket(sock);
                return FALSE;
            }
            m_bBroadcastMode = true;
        }
        // A mutex left by a close without Stop is used again.
        if (m_hPeerMutex == NULL)
            m_hPeerMutex = CreateMutex(NULL, FALSE, NULL);
        if (m_hPeerMutex == NULL) {
            closesocket(sock);
            m_bBroadcastMode = false;
            return FALSE;
        }
    }
    CSockAddr addrLocal;
    // With no host, the address comes from pszService and nFamily alone, for a bind on the local
    // side.
    addrLocal.SetFromText(NULL, pszService, nFamily);
    if (bind(sock, addrLocal.AsSockAddr(), CSockAddr::ByteSize()) == SOCKET_ERROR) {
        closesocket(sock);
        m_bBroadcastMode = false;
        if (m_hPeerMutex != NULL) {
            CloseHandle(m_hPeerMutex);
            m_hPeerMutex = NULL;
        }
        return FALSE;
    }
    // Only a stream socket listens; AcceptOnce later takes the first connection from this backlog.
    if (nType == SOCK_STREAM && listen(sock, SOMAXCONN) == SOCKET_ERROR) {
        closesocket(sock);
        return FALSE;
    }
    m_socket = sock;
    return TRUE;
}

BOOL CSocketComm::ConnectToServer(LPCTSTR pszHost, LPCTSTR pszService, int nFamily, int nType)
{
    if (IsOpen())
        return FALSE;
    SOCKET sock = socket(nFamily, nType, 0);
    if (sock == INVALID_SOCKET)
        return FALSE;
    CSockAddr addrLocal;
    // Binding to service "0" lets the system pick a free local port. The connect below blocks; the
    // socket becomes non-blocking only after it succeeds.
    if (!addrLocal.SetFromText(NULL, "0", nFamily) ||
        bind(sock, addrLocal.AsSockAddr(), CSockAddr::ByteSize()) == SOCKET_ERROR) {
        closesocket(sock);
        return FALSE;
    }
    CSockAddr addrRemote;
    addrRemote.SetFromText(pszHost, pszService, AF_INET);
    // Published before connect so that a CloseSocket during the wait can close the socket and end
    // it; the exchange below then shows whether this call still owns it.
    m_connecting = sock;
    int nResult = connect(sock, addrRemote.AsSockAddr(), CSockAddr::ByteSize());
    // CloseSocket took the socket while the connect waited: it is closed already.
    if (m_connecting.exchange(INVALID_SOCKET) != sock)
        return FALSE;
    if (nResult == SOCKET_ERROR) {
        closesocket(sock);
        return FALSE;
    }
    SetNonBlocking(sock);
    m_socket = sock;
    return TRUE;
}

void CSocketComm::CloseSocket()
{
    // Marked closed before the shutdown: the watcher's read then fails, sees that the socket is closed and
    // ends without reporting the connection as abandoned.
    SOCKET sock = m_socket.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) {
        ShutdownSocket(sock);
        m_bBroadcastMode = false;
    }
    // Because TakeListener exchanges, only one of CloseSocket, Stop or a taker ever closes a kept
    // listener.
    SOCKET listener = TakeListener();
    if (listener != INVALID_SOCKET)
        ShutdownSocket(listener);
    // Closing the socket of a connect under way makes the connect return; ConnectToServer then
    // sees its exchange fail and leaves the socket alone.
    SOCKET connecting = m_connecting.exchange(INVALID_SOCKET);
    if (connecting != INVALID_SOCKET)
        closesocket(connecting);
}

int CSocketComm::Read(LPBYTE lpBuffer, DWORD dwSize, DWORD dwTimeout)
{
    ASSERT(IsOpen());
    ASSERT(lpBuffer != NULL);
    // Returns a byte count, 0 when nothing came within dwTimeout, or -1 on a failure or, on a
    // connection, when recv returned 0 because the peer closed.
    if (lpBuffer == NULL || dwSize == 0)
        return 0;
    // Read once so that every step below uses the same socket, even if another thread closes it
    // meanwhile.
    const SOCKET sock = m_socket;
    if (!WaitReady(sock, FALSE, dwTimeout))
        return 0;
    int nRead;
    // recvfrom learns the sender. In header mode the data lands after a 16-byte gap that then gets
    // the sender's address, and the count includes it: a 100-byte datagram returns 116, and an
    // empty one returns just 16.
    if (m_bBroadcastMode || m_bAddressHeader) {
        const DWORD dwHeader = m_bAddressHeader ? kHeaderBytes : 0;
        if (dwSize < dwHeader) {
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return -1;
        }
        CSockAddr addrSender;
        int nAddrLen = CSockAddr::ByteSize();
        nRead = recvfrom(sock, reinterpret_cast<char*>(lpBuffer + dwHeader), ClampLength(dwSize - dwHeader), 0,
                         addrSender.AsSockAddr(), &nAddrLen);
        memset(addrSender.sin_zero, 0, sizeof addrSender.sin_zero);
        LockPeerList();
        // Each successful receive moves its sender to the end of the list, as a single entry.
        m_peers.remove(addrSender);
        if (nRead >= 0) {
            m_peers.push_back(addrSender);
            if (m_bAddressHeader) {
                memcpy(lpBuffer, static_cast<const sockaddr_in*>(&addrSender), kHeaderBytes);
                nRead += kHeaderBytes;
            }
        }
        UnlockPeerList();
    } else {
        nRead = recv(sock, reinterpret_cast<char*>(lpBuffer), ClampLength(dwSize), 0);
        // A non-blocking recv can still find nothing after select said ready; that counts as a
        // quiet read, 0.
        if (nRead == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
            return 0;
    }
    return nRead > 0 ? nRead : -1;
}

int CSocketComm::Write(const BYTE* lpBuffer, DWORD dwCount, DWORD dwTimeout)
{
    ASSERT(IsOpen());
    ASSERT(NULL != lpBuffer);
    const SOCKET sock = m_socket;
    if (sock == INVALID_SOCKET || lpBuffer == NULL)
        return 0;
    // The limit starts before the lock wait: with a 1000 ms limit and 300 ms spent waiting for
    // another writer, 700 ms remain for the sends. Returns bytes sent, 0 on a time-out and -1 on a
    // failure.
    const DWORD dwStart = GetTickCount();
    if (WaitForSingleObject(m_hWriteLock, dwTimeout) != WAIT_OBJECT_0)
        return 0;
    int nResult = WriteLocked(sock, lpBuffer, dwCount, dwStart, dwTimeout);
    ReleaseMutex(m_hWriteLock);
    return nResult;
}

int CSocketComm::WriteLocked(SOCKET sock, const BYTE* lpBuffer, DWORD dwCount, DWORD dwStart, DWORD dwTimeout)
{
    // A connection goes through m_pending; datagram modes send a message whole in one sendto.
    if (!m_bBroadcastMode && !m_bAddressHeader)
        return WriteStream(sock, lpBuffer, dwCount, dwStart, dwTimeout);
    if (!WaitReady(sock, TRUE, TimeLeft(dwStart, dwTimeout)))
        return 0;
    const DWORD dwHeader = m_bAddressHeader ? kHeaderBytes : 0;
    // In header mode the first 16 bytes name the destination. A unicast address gets one sendto of
    // the rest; the broadcast address falls through and sends to every listed peer.
    if (m_bAddressHeader) {
        if (dwCount < kHeaderBytes) {
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return -1;
        }
        CSockAddr addrDest;
        addrDest.AssignBytes(lpBuffer);
        if (addrDest.GetAddress() != INADDR_BROADCAST) {
            int nSent = sendto(sock, reinterpret_cast<const char*>(lpBuffer + kHeaderBytes),
                               ClampLength(dwCount - kHeaderBytes), 0, addrDest.AsSockAddr(), CSockAddr::ByteSize());
            return nSent == SOCKET_ERROR ? -1 : nSent;
        }
    }
    LockPeerList();
    // A peer whose sendto fails is dropped from the list. The return is the message length
    // whatever the peers took, so 116 bytes in header mode report 100.
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        int nSent = sendto(sock, reinterpret_cast<const char*>(lpBuffer + dwHeader), ClampLength(dwCount - dwHeader), 0,
                           it->AsSockAddr(), CSockAddr::ByteSize());
        if (nSent == SOCKET_ERROR)
            it = m_peers.erase(it);
        else
            ++it;
    }
    UnlockPeerList();
    return ClampLength(dwCount - dwHeader);
}

int CSocketComm::WriteStream(SOCKET sock, const BYTE* lpBuffer, DWORD dwCount, DWORD dwStart, DWORD dwTimeout)
{
    // The rest of the message before goes first: while some of it still waits, nothing of this one is written.
    switch (SendPending(sock, dwStart, dwTimeout)) {
    case PendingRest::Failed: return -1;
    case PendingRest::Waiting: return 0;
    case PendingRest::Sent: break;
    }
    // With no new bytes the call only pushed out the rest, and it reports 0.
    if (dwCount == 0)
        return 0;
    int nSent = SendWithin(sock, lpBuffer, dwCount, dwStart, dwTimeout);
    // A partial send keeps the unsent tail: of 1000 bytes with 600 sent, 400 wait in m_pending and
    // 600 is returned. A result of 0 or -1 keeps nothing.
    if (nSent > 0 && static_cast<DWORD>(nSent) < dwCount) {
        m_pending.assign(lpBuffer + nSent, lpBuffer + dwCount);
        m_pendingSocket = sock;
        m_bHasPending = true;
    }
    return nSent;
}

CSocketComm::PendingRest CSocketComm::SendPending(SOCKET sock, DWORD dwStart, DWORD dwTimeout)
{
    // A rest belongs to one connection; once the socket differs, the old rest is dropped so that
    // it never reaches another peer.
    if (m_pendingSocket != sock)
        m_pending.clear();
    PendingRest result = PendingRest::Sent;
    if (!m_pending.empty()) {
        int nSent = SendWithin(sock, m_pending.data(), static_cast<DWORD>(m_pending.size()), dwStart, dwTimeout);
        // A failure drops the whole rest and reports Failed, so WriteStream returns -1 without
        // sending the new message.
        if (nSent < 0) {
            m_pending.clear();
            result = PendingRest::Failed;
        } else {
            // A 400-byte rest of which 150 go leaves 250 and Waiting, so the new message is not
            // sent at all.
            m_pending.erase(m_pending.begin(), m_pending.begin() + nSent);
            result = m_pending.empty() ? PendingRest::Sent : PendingRest::Waiting;
        }
    }
    // Mirrors m_pending for FlushPending, which tests it before taking the lock.
    m_bHasPending = !m_pending.empty();
    return result;
}

void CSocketComm::FlushPending()
{
    // The lock is tried with no wait: a Write that holds it sends the rest itself through
    // SendPending.
    if (!m_bHasPending || WaitForSingleObject(m_hWriteLock, 0) != WAIT_OBJECT_0)
        return;
    const SOCKET sock = m_socket;
    if (sock != INVALID_SOCKET)
        SendPending(sock, GetTickCount(), 0);
    ReleaseMutex(m_hWriteLock);
}

int CSocketComm::SendWithin(SOCKET sock, const BYTE* lpBuffer, DWORD dwCount, DWORD dwStart, DWORD dwTimeout)
{
    DWORD dwDone = 0;
    while (dwDone < dwCount) {
        // Once the limit is used up, WaitReady polls with 0 ms; a socket that is not writable ends
        // the loop with the count so far, which may be 0.
        if (!WaitReady(sock, TRUE, TimeLeft(dwStart, dwTimeout)))
            break;
        int nSent = send(sock, reinterpret_cast<const char*>(lpBuffer + dwDone), ClampLength(dwCount - dwDone), 0);
        if (nSent == SOCKET_ERROR) {
            // Would-block after a ready select goes back to wait again within the same limit.
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            // Once some bytes have gone, a failure still reports them, so the caller keeps only
            // the true rest.
            return dwDone > 0 ? static_cast<int>(dwDone) : -1;
        }
        dwDone += static_cast<DWORD>(nSent);
    }
    return static_cast<int>(dwDone);
}

BOOL CSocketComm::GetPeerAddress(CSockAddr& addr) const
{
    if (!IsOpen())
        return FALSE;
    int nLength = CSockAddr::ByteSize();
    return getpeername(m_socket, addr.AsSockAddr(), &nLength) != SOCKET_ERROR;
}

BOOL CSocketComm::GetLocalSockName(CSockAddr& addr) const
{
    if (!IsOpen())
        return FALSE;
    int nLength = CSockAddr::ByteSize();
    return getsockname(m_socket, addr.AsSockAddr(), &nLength) != SOCKET_ERROR;
}

BOOL CSocketComm::StartWatcher()
{
    // The thread gets this object, which Stop waits on before the object may go away.
    if (m_hWatcher != NULL || !IsOpen())
        return FALSE;
    HANDLE hThread = reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, WatcherThreadEntry, this, CREATE_SUSPENDED, NULL));
    if (hThread == NULL)
        return FALSE;
    ResumeThread(hThread);
    m_hWatcher = hThread;
    return TRUE;
}

// No pause after the close: the wait for the watcher's end is enough, and serves what other threads send
// meanwhile, so that a watcher's append under way is answered at once.
void CSocketComm::Stop()
{
    CloseSocket();
    if (m_hWatcher != NULL) {
        WaitThreadServingMessages(m_hWatcher);
        CloseHandle(m_hWatcher);
        m_hWatcher = NULL;
    }
    // A listener that the watcher kept while the socket was closing.
    SOCKET listener = TakeListener();
    if (listener != INVALID_SOCKET)
        ShutdownSocket(listener);
    // The list is cleared under its mutex before the mutex closes; a later datagram
    // CreateServerSocket makes a new one.
    LockPeerList();
    m_peers.clear();
    UnlockPeerList();
    if (m_hPeerMutex != NULL) {
        CloseHandle(m_hPeerMutex);
        m_hPeerMutex = NULL;
    }
}

unsigned WINAPI CSocketComm::WatcherThreadEntry(LPVOID pThis)
{
    ASSERT(pThis != NULL);
    static_cast<CSocketComm*>(pThis)->WatchLoop();
    // 1 is the thread's exit code.
    return 1;
}

void CSocketComm::RaiseEvent(CSocketOwner* pOwner, int nEvent)
{
    if (pOwner != NULL)
        pOwner->OnSocketEvent(nEvent, this);
}

BOOL CSocketComm::AcceptOnce(CSocketOwner* pOwner)
{
    SOCKET sockListen = m_socket;
    // accept returns when a peer connects or when the listener is closed. A failure is reported as
    // FAILED only while the object is still open, so a close by Stop stays silent.
    SOCKET sockConnected = AcceptConnection(sockListen);
    if (sockConnected == INVALID_SOCKET) {
        if (IsOpen())
            RaiseEvent(pOwner, SOCKET_EVENT_FAILED);
        return FALSE;
    }
    SetNonBlocking(sockConnected);
    // Stop may have closed the listener meanwhile; then the connection is not served.
    if (!m_socket.compare_exchange_strong(sockListen, sockConnected)) {
        ShutdownSocket(sockConnected);
        return FALSE;
    }
    // A kept listener waits in m_listenKept for TakeListener; otherwise it closes and no further
    // connection is accepted.
    if (m_bKeepListener)
        m_listenKept = sockListen;
    else
        ShutdownSocket(sockListen);
    RaiseEvent(pOwner, SOCKET_EVENT_ESTABLISHED);
    return TRUE;
}

void CSocketComm::WatchLoop()
{
    MsgProxy msgProxy;
    msgProxy.addr.Zero();
    // Copied once: the buffer layout below must match the mode that Read uses for the whole loop.
    const bool bAddressHeader = m_bAddressHeader;
    // In header mode Read fills the whole MsgProxy, 2064 bytes of address then data; otherwise
    // only the 2048 data bytes.
    LPBYTE lpBuffer = bAddressHeader ? reinterpret_cast<LPBYTE>(&msgProxy) : msgProxy.data;
    const DWORD dwSize = bAddressHeader ? sizeof msgProxy : sizeof msgProxy.data;
    CSocketOwner* pOwner = m_pOwner;

    // A stream server accepts its one connection first; a datagram socket only reads.
    if (m_bServerMode && !m_bBroadcastMode && IsStreamSocket(m_socket) && !AcceptOnce(pOwner))
        return;

    // The loop runs until the socket closes, whether by CloseSocket or after a failed read on a
    // connection.
    while (IsOpen()) {
        // The owner may want its next pass sooner than the read's own limit.
        DWORD dwWait = pOwner != NULL ? pOwner->GetQuietWait(this) : INFINITE;
        // A wish of 30 ms reads for 30 ms; INFINITE or anything above 100 reads for 100, so an
        // idle loop still checks IsOpen and flushes that often.
        int nRead = Read(lpBuffer, dwSize, dwWait < kWatchReadTimeout ? dwWait : kWatchReadTimeout);
        // The loop ends on a connection, while a broadcast socket keeps reading past a failed
        // read.
        if (nRead == -1) {
            if (IsOpen())
                RaiseEvent(pOwner, SOCKET_EVENT_ABANDONED);
            if (!m_bBroadcastMode)
                break;
            continue;
        }
        // In header mode, a header alone is an empty datagram.
        if (bAddressHeader && nRead == static_cast<int>(kHeaderBytes))
            RaiseEvent(pOwner, SOCKET_EVENT_ZERO_LENGTH);
        else if (nRead > 0 && pOwner != NULL)
            pOwner->OnSocketData(this, reinterpret_cast<const char*>(lpBuffer), static_cast<unsigned>(nRead));
        else if (nRead == 0 && pOwner != NULL && IsOpen())
            pOwner->OnSocketQuiet(this);
        // After each read, any rest that a Write left goes out as far as the peer takes it now.
        FlushPending();
        // Gives up the rest of the time slice to other ready threads.
        Sleep(0);
    }
    // Reached only after the loop; a failed accept returns earlier and makes no such call.
    if (pOwner != NULL)
        pOwner->OnSocketEnd(this);
}
