// CTelnetDlg: the pool of ten sockets, Start and STOP, and the sockets' events.
#include "telnet/telnetcontrol.h"

#include "engine/messages.h"

namespace {

const char* const g_szEventText[] = {
    "Connection Established\r\n",
    "Connection Failed\r\n",
    "Connection Abandonned\r\n",
    "Zero Length Message\r\n",
};

// Whether a listening socket is bound where the port text now names.
BOOL ListensWhereNamed(SOCKET sock, LPCTSTR pszPort)
{
    CSockAddr addrNamed;
    addrNamed.SetFromText(NULL, pszPort, AF_INET);
    CSockAddr addrBound;
    int nLength = CSockAddr::ByteSize();
    return getsockname(sock, addrBound.AsSockAddr(), &nLength) != SOCKET_ERROR && addrBound.SameAs(addrNamed);
}

} // namespace

void CTelnetDlg::FindFreeSocket()
{
    m_pCurrent = NULL;
    for (int i = 0; i < TELNET_SOCKETS; i++) {
        if (!m_sockets[i].IsOpen()) {
            m_pCurrent = &m_sockets[i];
            return;
        }
    }
}

void CTelnetDlg::OnStart()
{
    if (m_pCurrent == NULL || m_bConnecting)
        return;
    UpdateData(TRUE);
    if (m_bServerMode)
        StartServer();
    else
        StartClient();
}

void CTelnetDlg::StartServer()
{
    CSocketComm* pSocket = m_pCurrent;
    pSocket->SetOwnerDialog(this);
    pSocket->SetServerMode(true);
    pSocket->SetAddressHeader(false);
    pSocket->SetKeepListener(true);
    ResetPeer(pSocket);
    // The listener of the last accepted peer goes on, so that the peers that connected meanwhile are
    // served, unless the port text now names another port.
    SOCKET hListener = m_hHandOff;
    m_hHandOff = INVALID_SOCKET;
    BOOL bOpen;
    if (hListener != INVALID_SOCKET && ListensWhereNamed(hListener, m_strPort) && pSocket->AdoptListener(hListener)) {
        bOpen = TRUE;
    } else {
        if (hListener != INVALID_SOCKET)
            CSocketComm::ShutdownSocket(hListener);
        bOpen = pSocket->CreateServerSocket(m_strPort, AF_INET, SOCK_STREAM, 0);
    }
    if (!bOpen || !pSocket->StartWatcher())
        return;
    m_btnStart.EnableWindow(FALSE);
    m_btnStop.EnableWindow(TRUE);

    char szServer[257] = {0};
    char szAddr[257] = {0};
    CSocketComm::GetLocalHostName(szServer, 256);
    CSocketComm::GetLocalAddressText(szAddr, 256);
    CString strServer(szServer);
    CString strAddr(szAddr);
    CString strMsg = "Server: " + strServer + ", @Address: " + strAddr + " is running on port " + m_strPort + "\r\n";
    m_editOutput.ReplaceSel(strMsg, FALSE);
}

void CTelnetDlg::StartClient()
{
    CSocketComm* pSocket = m_pCurrent;
    pSocket->SetOwnerDialog(this);
    pSocket->SetServerMode(false);
    CString strServer;
    m_ipServer.GetWindowText(strServer);
    ResetPeer(pSocket);
    // The connect serves the window's messages while it waits: Start stays off meanwhile, and STOP or
    // closing the console ends the wait at once.
    m_btnStart.EnableWindow(FALSE);
    m_btnStop.EnableWindow(TRUE);
    m_bConnecting = TRUE;
    BOOL bConnected = pSocket->ConnectToServer(strServer, m_strPort, AF_INET, SOCK_STREAM);
    if (!m_bConnecting)
        return;
    m_bConnecting = FALSE;
    if (bConnected && pSocket->StartWatcher()) {
        CString strMsg = "Connection established with server: " + strServer + " on port " + m_strPort + "\r\n";
        m_editOutput.SetWindowText(strMsg);
    } else {
        m_btnStart.EnableWindow(TRUE);
        m_btnStop.EnableWindow(FALSE);
        m_editOutput.SetWindowText("Not Connected Server.");
    }
}

void CTelnetDlg::OnStop()
{
    CSocketComm* pCurrent = m_pCurrent;
    if ((pCurrent == NULL && !m_bServerMode) || m_bStopping)
        return;
    m_bStopping = TRUE;
    if (m_bServerMode) {
        StopPool();
        // Ten peers were connected: the first socket listens at the next Start.
        if (pCurrent == NULL)
            FindFreeSocket();
    } else {
        m_bConnecting = FALSE;
        pCurrent->Stop();
    }
    // The watchers have ended: the events they posted and that still wait in the queue are ignored.
    for (int i = 0; i < TELNET_SOCKETS; i++)
        m_nEventsBeforeStop[i] = m_nEventsPosted[i];
    m_bStopping = FALSE;
    m_btnStop.EnableWindow(FALSE);
    m_btnStart.EnableWindow(TRUE);
    m_editOutput.SetWindowText("");
}

// Every socket closes before the first wait, so that the watchers end together; each shows what its peer
// held back as it ends.
void CTelnetDlg::StopPool()
{
    for (int i = 0; i < TELNET_SOCKETS; i++)
        m_sockets[i].CloseSocket();
    for (int i = 0; i < TELNET_SOCKETS; i++)
        m_sockets[i].Stop();
}

void CTelnetDlg::WriteToPeers(const BYTE* pBytes, DWORD dwCount)
{
    CSocketComm* pCurrent = m_pCurrent;
    const DWORD dwStart = GetTickCount();
    for (int i = 0; i < TELNET_SOCKETS; i++) {
        if (&m_sockets[i] == pCurrent || !m_sockets[i].IsOpen())
            continue;
        DWORD dwSpent = GetTickCount() - dwStart;
        WriteToPeer(&m_sockets[i], pBytes, dwCount, dwSpent >= PEER_WAIT ? 0 : PEER_WAIT - dwSpent);
    }
}

int CTelnetDlg::WriteToPeer(CSocketComm* pSocket, const BYTE* pBytes, DWORD dwCount, DWORD dwWait)
{
    std::atomic<bool>& bStalled = m_bPeerStalled[pSocket - m_sockets];
    int nSent = pSocket->Write(pBytes, dwCount, bStalled ? 0 : dwWait);
    bStalled = nSent < static_cast<int>(dwCount);
    return nSent;
}

void CTelnetDlg::ResetPeer(CSocketComm* pSocket)
{
    m_bPeerStalled[pSocket - m_sockets] = false;
    m_held[pSocket - m_sockets] = CHeldText();
}

void CTelnetDlg::OnSocketEvent(int nEvent, CSocketComm* pSocket)
{
    // What the peer sent before it left is shown before it is said to have left.
    if (nEvent == SOCKET_EVENT_ABANDONED)
        ShowHeld(m_held[pSocket - m_sockets]);
    if (nEvent >= SOCKET_EVENT_ESTABLISHED && nEvent <= SOCKET_EVENT_ZERO_LENGTH)
        AppendOutput(g_szEventText[nEvent]);
    else
        TRACE("Unknown Socket event\n");
    std::atomic<unsigned>& nPosted = m_nEventsPosted[pSocket - m_sockets];
    nPosted++;
    if (!::PostMessage(m_hConsoleWnd, WM_SOCKET_EVENT, static_cast<WPARAM>(nEvent), reinterpret_cast<LPARAM>(pSocket)))
        nPosted--;
}

BOOL CTelnetDlg::IsStaleEvent(CSocketComm* pSocket)
{
    const int nIndex = static_cast<int>(pSocket - m_sockets);
    if (nIndex < 0 || nIndex >= TELNET_SOCKETS)
        return FALSE;
    // Events of one socket are handled in the order of their posting.
    return static_cast<int>(m_nEventsBeforeStop[nIndex] - ++m_nEventsHandled[nIndex]) >= 0;
}

LRESULT CTelnetDlg::OnSocketEventMessage(WPARAM wParam, LPARAM lParam)
{
    CSocketComm* pSocket = reinterpret_cast<CSocketComm*>(lParam);
    if (pSocket == NULL || IsStaleEvent(pSocket) || m_bClosed || m_bStopping)
        return 1;
    int nEvent = static_cast<int>(wParam);
    if (nEvent == SOCKET_EVENT_ESTABLISHED && m_bServerMode) {
        m_hHandOff = pSocket->TakeListener();
        FindFreeSocket();
        OnStart();
        // No socket of the pool is free: nobody listens until a peer leaves.
        if (m_hHandOff != INVALID_SOCKET) {
            CSocketComm::ShutdownSocket(m_hHandOff);
            m_hHandOff = INVALID_SOCKET;
        }
    } else if (nEvent == SOCKET_EVENT_FAILED || nEvent == SOCKET_EVENT_ABANDONED) {
        pSocket->Stop();
        if (m_bServerMode && m_pCurrent == NULL) {
            FindFreeSocket();
            OnStart();
        }
    }
    return 1;
}
