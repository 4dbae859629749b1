// CDebugDlg: construction, controls, message map, opening from the main dialog, initialisation and closing.
#include "debugconsole/debugdialog.h"

#include "app/varneldlg.h"
#include "engine/messages.h"
#include "engine/seriallink.h"
#include "res/resource.h"

#include <cstring>

namespace {

// The console's layout on a resize, in client pixels (OnSize).
constexpr int kTextShortOfHalf = 40;     // the text view's height: half the client's height less this
constexpr int kListBelowTextHeight = 60; // the line list's top: the text view's height plus this (the room
                                         // above the text view, under the buttons, and a gap)
constexpr int kListBottomMargin = 10;    // the line list's bottom: this far above the client's bottom
constexpr int kWidthShortOfClient = 30;  // the width of both: the client's width less this

} // namespace

BEGIN_MESSAGE_MAP(CDebugDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_BTN_CAPTURE_OFF, OnCaptureOff)
    ON_BN_CLICKED(IDC_BTN_CAPTURE_ON, OnCaptureOn)
    ON_LBN_SELCHANGE(IDC_LIST_LINES, OnSelchangeLineList)
    ON_MESSAGE(WM_SERIAL_LINE, OnSerialLine)
END_MESSAGE_MAP()

CDebugDlg::CDebugDlg(CVarnelDlg* pMainDlg)
    : CDialog(IDD_DEBUG_DIALOG, pMainDlg), m_pMainDlg(pMainDlg), m_nLineLength(0), m_bCapture(FALSE),
      m_pSerial(&pMainDlg->m_serial), m_bSkipLayout(TRUE)
{
    std::memset(m_szCapturePath, 0, sizeof(m_szCapturePath));
}

CDebugDlg::~CDebugDlg() = default;

BOOL CDebugDlg::DestroyWindow() { return CWnd::DestroyWindow(); }

void CDebugDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RICHEDIT_TEXT, m_richText);
    DDX_Control(pDX, IDC_BTN_CAPTURE_ON, m_btnCaptureOn);
    DDX_Control(pDX, IDC_BTN_CAPTURE_OFF, m_btnCaptureOff);
    DDX_Control(pDX, IDC_LIST_LINES, m_lbLines);
}

BOOL CDebugDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_bCapture = FALSE;
    m_btnCaptureOn.EnableWindow(TRUE);
    m_btnCaptureOff.EnableWindow(FALSE);
    m_pSerial->SetBaudIndex(m_pMainDlg->m_cbBaud.GetCurSel());
    return TRUE;
}

// Enter never ends the console.
void CDebugDlg::OnOK() {}

void CDebugDlg::OnCancel() { CDialog::OnCancel(); }

void CDebugDlg::OnSelchangeLineList() {}

void CDebugDlg::OnClose()
{
    if (m_pSerial->m_bConnected == TRUE)
        m_pMainDlg->m_btnDebug.EnableWindow(TRUE);
    m_pMainDlg->m_pDebugDlg = NULL;
    m_pSerial->SetDebugConsole(NULL);
    if (m_bCapture == TRUE)
        OnCaptureOff();
    m_bSkipLayout = TRUE;
    m_pSerial->SetBaudIndex(0);
    CDialog::OnClose();
}

void CDebugDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    if (m_bSkipLayout == FALSE) {
        CRect rect, editRect;
        m_lbLines.GetWindowRect(&rect);
        ScreenToClient(&rect);
        m_richText.GetWindowRect(&editRect);
        ScreenToClient(&editRect);
        // The text view keeps its place under the buttons and takes about the upper half; the line list takes
        // the rest below it.
        const int nTextHeight = cy / 2 - kTextShortOfHalf;
        m_richText.MoveWindow(editRect.left, editRect.top, cx - kWidthShortOfClient, nTextHeight, TRUE);
        const int nListTop = nTextHeight + kListBelowTextHeight;
        m_lbLines.MoveWindow(rect.left, nListTop, cx - kWidthShortOfClient, cy - kListBottomMargin - nListTop, TRUE);
    }
    m_bSkipLayout = FALSE;
}

// A closed console is hidden, never deleted: the reception task may still hold it.
void CVarnelDlg::OnDebug()
{
    if (m_pDebugDlg != NULL)
        return;
    m_pDebugDlg = new CDebugDlg(this);
    m_pDebugDlg->Create(IDD_DEBUG_DIALOG, this);
    // The window first: the link never holds the new console with the window of an earlier one.
    m_serial.SetDebugWindow(m_pDebugDlg->m_hWnd);
    m_serial.SetDebugConsole(m_pDebugDlg);
}
