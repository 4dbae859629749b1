// The main dialog's commands: message map, Connect, Disconnect, Abort, menu switches, About, its end.
#include "app/aboutdlg.h"
#include "app/varneldlg.h"
#include "engine/messages.h"

namespace {

void MoveCheckMark(CMenu* pMenu, UINT nOn, UINT nOff)
{
    pMenu->CheckMenuItem(nOn, MF_CHECKED);
    pMenu->CheckMenuItem(nOff, MF_UNCHECKED);
}

} // namespace

BEGIN_MESSAGE_MAP(CVarnelDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(ID_CONNECT, OnConnect)
    ON_BN_CLICKED(ID_DISCONNECT, OnDisconnect)
    ON_BN_CLICKED(ID_ABORT, OnAbort)
    ON_COMMAND(ID_LOAD, OnLoad)
    ON_COMMAND(ID_ABOUT, OnAbout)
    ON_COMMAND(ID_KEEP_CHANNEL_LIST, OnKeepChannelList)
    ON_COMMAND(ID_CLEAR_CHANNEL_LIST, OnClearChannelList)
    ON_WM_DROPFILES()
    ON_CBN_SELCHANGE(IDC_COMBO_DIRECTION, OnSelChangeDirection)
    ON_BN_CLICKED(ID_DEBUG, OnDebug)
    ON_BN_CLICKED(ID_TELNET, OnTelnet)
    ON_COMMAND(ID_SERVER_MODE, OnServerMode)
    ON_MESSAGE(WM_UPLOAD_FILENAME, OnUploadFileName)
    ON_COMMAND(ID_CLIENT_MODE, OnClientMode)
END_MESSAGE_MAP()

void CVarnelDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
        OnAbout();
    else
        CDialog::OnSysCommand(nID, lParam);
}

void CVarnelDlg::OnDestroy()
{
    ::WinHelp(m_hWnd, NULL, HELP_QUIT, 0);
    // The worker tasks drive the controls: they end before the controls go.
    m_serial.Close();
    m_serial.WaitForTasks();
    CDialog::OnDestroy();
}

void CVarnelDlg::OnConnect()
{
    m_serial.m_nPort = static_cast<BYTE>(m_cbPort.GetCurSel() + 1);
    if (m_serial.Open() == 1) {
        m_btnConnect.EnableWindow(FALSE);
        m_btnDisconnect.EnableWindow(TRUE);
        // The consoles become available with the first connection, each while none of its kind is open.
        if (m_pDebugDlg == NULL)
            m_btnDebug.EnableWindow(TRUE);
        if (m_pTelnetDlg == NULL)
            m_btnTelnet.EnableWindow(TRUE);
    } else {
        MessageBox("COM OPEN ERROR", "ERROR", MB_OK);
    }
}

void CVarnelDlg::OnDisconnect()
{
    if (m_serial.Close() == 1) {
        m_btnDisconnect.EnableWindow(FALSE);
        m_btnConnect.EnableWindow(TRUE);
        m_btnAbort.EnableWindow(FALSE);
    }
}

void CVarnelDlg::OnAbort() { m_serial.Abort(); }

void CVarnelDlg::OnAbout()
{
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
}

void CVarnelDlg::OnKeepChannelList()
{
    MoveCheckMark(GetMenu(), ID_KEEP_CHANNEL_LIST, ID_CLEAR_CHANNEL_LIST);
    m_serial.m_bKeepChannelList = 1;
}

void CVarnelDlg::OnClearChannelList()
{
    MoveCheckMark(GetMenu(), ID_CLEAR_CHANNEL_LIST, ID_KEEP_CHANNEL_LIST);
    m_serial.m_bKeepChannelList = 0;
}

void CVarnelDlg::OnSelChangeDirection() {}

void CVarnelDlg::OnServerMode()
{
    MoveCheckMark(GetMenu(), ID_SERVER_MODE, ID_CLIENT_MODE);
    m_bTelnetServer = 1;
}

void CVarnelDlg::OnClientMode()
{
    MoveCheckMark(GetMenu(), ID_CLIENT_MODE, ID_SERVER_MODE);
    m_bTelnetServer = 0;
}

void CVarnelDlg::OnOK()
{
    m_serial.Close();
    // The dialog's exchange reads the status text back: not while a worker task takes it.
    std::lock_guard<std::mutex> lock(m_fileLock);
    CDialog::OnOK();
}

void CVarnelDlg::OnCancel()
{
    m_serial.Close();
    CDialog::OnCancel();
}
