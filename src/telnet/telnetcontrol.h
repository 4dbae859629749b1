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
    void OnSocketData(CSocketComm* pSocket, const char* pData, unsigned nLen) override;
    void OnSocketQuiet(CSocketComm* pSocket) override;
    DWORD GetQuietWait(CSocketComm* pSocket) override;
    void OnSocketEnd(CSocketComm* pSocket) override;
    int AppendOutput(const char* pszText);
    // Every chunk that ReadTask receives from the box.
    void ForwardSerialData(const char* pData, int nLen);
    // A pass of ReadTask that received nothing.
    void OnSerialQuiet();
    // ReadTask's reading ends: its read failed (the line, or a close), or the task ends.
    void OnSerialEnd();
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
    void OnDestroy();
    LRESULT OnSocketEventMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnAppendMessage(WPARAM wParam, LPARAM lParam);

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
    // Closes every socket of the pool, then waits for their watchers together.
    void StopPool();
    // The pool socket's connection starts: nothing of an earlier one counts.
    void ResetPeer(CSocketComm* pSocket);
    // Received data, whole messages: key commands are played, and what they show is added to strShown.
    void HandleData(const char* pData, unsigned nLen, std::string& strShown);
    // One piece of received data between NUL bytes; one message of it.
    void HandlePiece(const char* pData, unsigned nLen, std::string& strShown);
    void HandleMessage(const char* pData, unsigned nLen, std::string& strShown);
    // What one source (a connection, or the box) sent after its last whole piece; when the first byte of
    // it arrived; and whether the last byte shown of the source was a CR (telnetheld.cpp).
    struct CHeldText {
        std::string strText;
        DWORD dwFirst = 0;
        BOOL bAfterCr = FALSE;
    };
    // On the source's reading thread: received data shown in whole pieces; what they hold back is dealt
    // with now, once it has waited long enough, or when the source ends.
    void ShowWhole(CHeldText& held, const char* pData, unsigned nLen);
    void ShowHeld(CHeldText& held);
    void ShowHeldWhenDue(CHeldText& held);
    // How long the held text may still wait (0: it is due); INFINITE when nothing is held.
    static DWORD HeldWaitLeft(const CHeldText& held);
    // Appends what the source shows, with a line end after each CR of it that no LF follows.
    void ShowText(CHeldText& held, const std::string& strShown);
    // On the user-interface thread: the socket event comes from a watcher that an earlier STOP ended.
    BOOL IsStaleEvent(CSocketComm* pSocket);

    // The windows that other threads post and append to; they outlive the window objects' handles.
    std::atomic<HWND> m_hConsoleWnd;
    std::atomic<HWND> m_hOutputWnd;
    // The thread that owns the console's windows, set before any other thread knows the console.
    DWORD m_dwWindowThread;
    // Per pool socket: its peer did not take the last message in time.
    std::atomic<bool> m_bPeerStalled[TELNET_SOCKETS];
    // Per pool socket, for its watcher, and for ReadTask: the text held back.
    CHeldText m_held[TELNET_SOCKETS];
    CHeldText m_heldSerial;
    // Per pool socket: the socket events posted (by its watcher), those handled, and how many of them
    // were posted before the last STOP (they are ignored).
    std::atomic<unsigned> m_nEventsPosted[TELNET_SOCKETS];
    unsigned m_nEventsHandled[TELNET_SOCKETS];
    unsigned m_nEventsBeforeStop[TELNET_SOCKETS];
    // Closed: socket events that come later are ignored.
    BOOL m_bClosed;
    // A client's connect is waiting (serving the window's messages); STOP and closing clear it.
    BOOL m_bConnecting;
    // STOP is under way: it waits for the watchers while serving what other threads send, and a socket event
    // or a second STOP that comes meanwhile is ignored.
    BOOL m_bStopping;
    // The listening socket of the socket that has just accepted a peer, with the peers waiting in its
    // backlog, for the next StartServer to listen on.
    SOCKET m_hHandOff;
};
