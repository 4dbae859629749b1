// The telnet console: the box's serial console joined to TCP peers, as a server or as a client.
#pragma once

#include "afx.h"
#include "net/socketcomm.h"
#include "res/resource.h"

#include <atomic>
#include <string>

class CVarnelDlg;
class CSerialLink;

#define TELNET_SOCKETS 10

// A key-command line: "VK_N255\r\n" at the longest, and its NUL, with room to spare.
typedef char KEY_COMMAND[16];

class CTelnetDlg : public CDialog, public CSocketOwner {
public:
    explicit CTelnetDlg(CVarnelDlg* pParent);
    ~CTelnetDlg() override;

    enum { IDD = IDD_TELNET_DIALOG };

    void FindFreeSocket();
    void OnStart();
    void StartServer();
    void StartClient();
    void OnStop();
    void OnSocketEvent(int nEvent, CSocketComm* pSocket) override;
    void OnSocketData(const char* pData, unsigned nLen) override;
    void OnSocketDataFrom(CSocketComm* pSocket, const char* pData, unsigned nLen) override;
    int AppendOutput(const char* pszText);
    // Every chunk that ReadTask receives from the box.
    void ForwardSerialData(const char* pData, int nLen);
    void SendKeyCommand(UINT nKey);
    int PlayKeyCommand(const char* pData, unsigned nLen);

    BYTE m_bServerMode;
    BYTE m_bSkipLayout;
    CVarnelDlg* m_pMainDlg;
    CSocketComm m_sockets[TELNET_SOCKETS];
    // Changed on the user-interface thread only; the other threads read it once per operation.
    std::atomic<CSocketComm*> m_pCurrent;
    BYTE m_bInputFocus;
    CSerialLink* m_pSerial;
    CButton m_chkRemote;
    CSpinButtonCtrl m_spinPort;
    CIPAddressCtrl m_ipServer;
    CEdit m_editInput;
    CButton m_btnStop;
    CButton m_btnStart;
    CEdit m_editOutput;
    CString m_strPort;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;

    void OnChangeInput();
    void OnSendLine();
    void OnInputSetFocus();
    void OnInputKillFocus();
    void OnSize(UINT nType, int cx, int cy);
    LRESULT OnReservedMessage(WPARAM wParam, LPARAM lParam);
    void OnClose();
    LRESULT OnSocketEventMessage(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // How long a write to a peer may wait, from the user-interface thread or ReadTask.
    static const DWORD PEER_WAIT = 100;

    // Writes to every open socket of the pool but the current one: to every connected peer, all of them
    // within PEER_WAIT together.
    void WriteToPeers(const BYTE* pBytes, DWORD dwCount);
    // One message to one peer, waiting at most dwWait; a peer that did not take the last message in time
    // is tried without waiting, until it takes one whole again.
    int WriteToPeer(CSocketComm* pSocket, const BYTE* pBytes, DWORD dwCount, DWORD dwWait);
    // The pool socket's connection starts: nothing of an earlier one counts.
    void ResetPeer(CSocketComm* pSocket);
    // Received data; what they show is added to strShown. pKeyTail, when given, takes an unfinished key
    // command at their end.
    void HandleData(const char* pData, unsigned nLen, std::string* pKeyTail);
    // One piece of received data between NUL bytes; one message of it.
    void HandlePiece(const char* pData, unsigned nLen, std::string& strShown, std::string* pKeyTail);
    void HandleMessage(const char* pData, unsigned nLen, std::string& strShown);

    // The windows that other threads post and append to; they outlive the window objects' handles.
    std::atomic<HWND> m_hConsoleWnd;
    std::atomic<HWND> m_hOutputWnd;
    // Per pool socket: its peer did not take the last message in time.
    std::atomic<bool> m_bPeerStalled[TELNET_SOCKETS];
    // Per pool socket, for its watcher: the key command that the last read cut short.
    std::string m_strKeyTail[TELNET_SOCKETS];
    // Closed: socket events that come later are ignored.
    BOOL m_bClosed;
    // The listening socket of the socket that has just accepted a peer, with the peers waiting in its
    // backlog, for the next StartServer to listen on.
    SOCKET m_hHandOff;
};
