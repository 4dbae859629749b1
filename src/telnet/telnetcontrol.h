// The telnet console: the box's serial console joined to TCP peers, as a server or as a client.
#pragma once

#include "afx.h"
#include "net/socketcomm.h"

class CVarnelDlg;
class CSerialLink;

class CTelnetDlg : public CDialog, public CSocketOwner {
public:
    explicit CTelnetDlg(CVarnelDlg* pParent);
    ~CTelnetDlg() override;

    void FindFreeSocket();
    void OnStart();
    void StartServer();
    void StartClient();
    void OnStop();
    void OnSocketEvent(int nEvent, CSocketComm* pSocket) override;
    void OnSocketData(const char* pData, unsigned nLen) override;
    int AppendOutput(const char* pszText);
    // Every chunk that ReadTask receives from the box.
    void ForwardSerialData(const char* pData, int nLen);
    void SendKeyCommand(UINT nKey);
    int PlayKeyCommand(const char* pData, unsigned nLen);

    BYTE m_bServerMode;
    BYTE m_bSkipLayout;
    CVarnelDlg* m_pMainDlg;
    CSocketComm m_sockets[10];
    CSocketComm* m_pCurrent;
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
};
