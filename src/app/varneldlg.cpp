// The main dialog: construction, data exchange, initialisation, painting and its end.
#include "app/varneldlg.h"

#include <cstring>
#include <iterator>

namespace {

const char* const kBaudNames[] = {"9600", "19200", "38400", "57600", "115200"};
// The list index is the data kind: DetectFileKind selects entries by KIND_ constants, and
// s_uploadNames names uploads in this same order, so the lists must stay aligned.
const char* const kKindNames[] = {"Boot Only",   "Data Only", "Program Only", "Program All", "SatcoDX",
                                  "Still Image", "KeyData",   "Brindock",     "Vodov"};
// Index 0 is download; the settings' upload line selects 1, and OnUploadFileName compares the
// selection with DIRECTION_UPLOAD.
const char* const kDirectionNames[] = {"Download", "Upload"};

// N comes from the array's type, so the list gets exactly those names. An nSelect of N or more
// leaves no entry shown.
template <std::size_t N>
void FillList(CComboBox& list, const char* const (&names)[N], int nSelect)
{
    for (const char* name : names)
        list.AddString(name);
    list.SetCurSel(nSelect);
}

// The command line as one path: without its surrounding quotes, at most 260 characters.
void PathFromCommandLine(const char* lpCmdLine, char* szPath)
{
    const char* pStart = lpCmdLine;
    std::size_t nLen = std::strlen(lpCmdLine);
    if (nLen > 0 && lpCmdLine[0] == '"') {
        pStart = lpCmdLine + 1;
        // Both quotes are dropped: "C:\x.bin" with its quotes is 10 characters and gives the 8
        // characters after the first quote. A lone quote gives 0.
        nLen = nLen >= 2 ? nLen - 2 : 0;
    }
    // 260 characters plus the terminator fill the 261-byte m_szFilePath exactly.
    if (nLen > 260)
        nLen = 260;
    std::memcpy(szPath, pStart, nLen);
    szPath[nLen] = 0;
}

} // namespace

CVarnelDlg::CVarnelDlg(CWnd* pParent) : CDialog(CVarnelDlg::IDD, pParent)
{
    // NULL means no console is open; OnConnect and OnDebug test for this.
    m_pDebugDlg = NULL;
    m_pTelnetDlg = NULL;
    std::memset(m_szFilePath, 0, sizeof(m_szFilePath));
    CWinApp* pApp = AfxGetApp();
    // A command-line path becomes the chosen file. A fully read settings file later replaces it in
    // ApplySettings.
    if (pApp->m_lpCmdLine)
        PathFromCommandLine(pApp->m_lpCmdLine, m_szFilePath);
    m_strStatus = _T("");
    m_bTelnetServer = 1;
    m_hIcon = pApp->LoadIcon(IDR_MAINFRAME);
}

CVarnelDlg::~CVarnelDlg()
{
    // The worker tasks use the members: they end before the members go.
    m_serial.Close();
    m_serial.WaitForTasks();
}

void CVarnelDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ID_TELNET, m_btnTelnet);
    DDX_Control(pDX, ID_DEBUG, m_btnDebug);
    DDX_Control(pDX, IDC_COMBO_BAUD, m_cbBaud);
    DDX_Control(pDX, IDC_STATIC_FLASH_WRITE, m_stFlashWrite);
    DDX_Control(pDX, IDC_COMBO_DIRECTION, m_cbDirection);
    DDX_Control(pDX, IDC_COMBO_KIND, m_cbKind);
    DDX_Control(pDX, ID_LOAD, m_btnLoad);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_COMBO_PORT, m_cbPort);
    DDX_Control(pDX, ID_DISCONNECT, m_btnDisconnect);
    DDX_Control(pDX, ID_CONNECT, m_btnConnect);
    DDX_Control(pDX, ID_ABORT, m_btnAbort);
    // UpdateData(FALSE) pushes m_strStatus into the status control; a saving exchange reads it
    // back.
    DDX_Text(pDX, IDC_STATIC_STATUS, m_strStatus);
}

INT_PTR CVarnelDlg::DoModal() { return CDialog::DoModal(); }

BOOL CVarnelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // Adds an About entry; OnSysCommand routes IDM_ABOUTBOX to OnAbout.
    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != NULL) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    CString strPort;
    // COM1 sits at index 0. OnConnect adds one to the selection to get the port, and the settings'
    // port (1 to 50) selects port minus one.
    for (int i = 0; i < 50; i++) {
        strPort.Format("COM%d", i + 1);
        m_cbPort.AddString(strPort);
    }
    m_cbPort.SetCurSel(0);
    FillList(m_cbBaud, kBaudNames, 4);
    FillList(m_cbKind, kKindNames, 2);
    FillList(m_cbDirection, kDirectionNames, 0);

    // Until OnConnect succeeds, there is nothing to disconnect or abort and no console can open.
    m_btnAbort.EnableWindow(FALSE);
    m_btnDisconnect.EnableWindow(FALSE);
    m_btnDebug.EnableWindow(FALSE);
    m_btnTelnet.EnableWindow(FALSE);

    m_serial.SetOwnerWindow(m_hWnd);
    // The link learns its owner before anything can connect, which OnConnect below may do.
    m_serial.SetOwner(this);

    CMenu* pMenu = GetMenu();
    pMenu->CheckMenuItem(ID_SERVER_MODE, MF_CHECKED);
    pMenu->CheckMenuItem(ID_KEEP_CHANNEL_LIST, MF_CHECKED);
    pMenu->CheckMenuItem(ID_CLEAR_CHANNEL_LIST, MF_UNCHECKED);
    // This matches the check marks just set; ApplySettings may change both through
    // OnKeepChannelList or OnClearChannelList.
    m_serial.m_bKeepChannelList = 1;
    m_bTelnetServer = 1;
    pMenu->EnableMenuItem(ID_HOW_TO_UPGRADE, MF_GRAYED);

    CString strTitle;
    strTitle.Format("Varnel Ver %s ( MPEG-4 SD )", "1.9.6");
    SetWindowText(strTitle);

    // Read before the file is shown, so a complete settings file's path is the one shown. Results
    // 1 to 3 apply nothing and connect nothing.
    int nResult = ReadSettingsFile();
    // No lock is taken: no connection exists yet, so no worker task takes the path.
    if (m_szFilePath[0] != 0 && !ShowFileInfo())
        TellPictureTooLarge();
    if (nResult == 0) {
        UpdateData(FALSE);
        OnConnect();
    }
    return TRUE;
}

void CVarnelDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        // Centres the icon: a 32-pixel icon in a 36 by 36 client goes to (5 / 2, 5 / 2), which is
        // (2, 2).
        int x = (rect.Width() - cxIcon + 1) / 2;
        int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CVarnelDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
