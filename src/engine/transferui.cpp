// The main dialog as the worker tasks see it, and its idle and transfer control states.
#include "app/varneldlg.h"
#include "engine/seriallink.h"
#include "engine/task.h"
#include "engine/workertasks.h"
#include "res/resource.h"

// Worker threads call these helpers, so the dialog's window handle is read atomically from the
// link; with no dialog every helper below finds no window and does nothing.
HWND OwnerWindow(CVarnelDlg* pDlg) { return pDlg ? pDlg->m_serial.m_hOwnerWnd.load() : NULL; }

// NULL when there is no dialog, no owner window, or no control with that ID on the owner window.
static HWND DialogItem(CVarnelDlg* pDlg, int nID)
{
    HWND hOwner = OwnerWindow(pDlg);
    return hOwner ? ::GetDlgItem(hOwner, nID) : NULL;
}

// CB_ERR both when the control is missing and when the combo box has no selection, so callers see
// the two cases alike.
int DialogSelection(CVarnelDlg* pDlg, int nID)
{
    HWND hItem = DialogItem(pDlg, nID);
    // SendMessage from a worker thread waits until the dialog's thread has answered.
    return hItem ? static_cast<int>(::SendMessage(hItem, CB_GETCURSEL, 0, 0)) : CB_ERR;
}

int SelectedKind(CVarnelDlg* pDlg) { return DialogSelection(pDlg, IDC_COMBO_KIND); }
int SelectedDirection(CVarnelDlg* pDlg) { return DialogSelection(pDlg, IDC_COMBO_DIRECTION); }
int SelectedBaud(CVarnelDlg* pDlg) { return DialogSelection(pDlg, IDC_COMBO_BAUD); }

void EnableDialogItem(CVarnelDlg* pDlg, int nID, BOOL bEnable)
{
    if (HWND hItem = DialogItem(pDlg, nID))
        ::EnableWindow(hItem, bEnable);
}

void ShowDialogItem(CVarnelDlg* pDlg, int nID, BOOL bShow)
{
    if (HWND hItem = DialogItem(pDlg, nID))
        ::ShowWindow(hItem, bShow ? SW_SHOW : SW_HIDE);
}

void EnableDialogMenuItem(CVarnelDlg* pDlg, UINT nID, UINT nEnable)
{
    HWND hOwner = OwnerWindow(pDlg);
    if (HMENU hMenu = hOwner ? ::GetMenu(hOwner) : NULL)
        ::EnableMenuItem(hMenu, nID, MF_BYCOMMAND | nEnable);
}

void SetProgressPos(CVarnelDlg* pDlg, int nPos)
{
    if (HWND hItem = DialogItem(pDlg, IDC_PROGRESS))
        ::SendMessage(hItem, PBM_SETPOS, static_cast<WPARAM>(nPos), 0);
}

// The range message carries both bounds as 16-bit halves of one LPARAM, hence the short arguments;
// callers with larger counts scale them first.
void SetProgressRange(CVarnelDlg* pDlg, short nLower, short nUpper)
{
    if (HWND hItem = DialogItem(pDlg, IDC_PROGRESS))
        ::SendMessage(hItem, PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}

// Both bounds come back as 0 when there is no progress control, which MoveProgress treats as no
// usable range.
void GetProgressRange(CVarnelDlg* pDlg, int& nLower, int& nUpper)
{
    PBRANGE range = {0, 0};
    if (HWND hItem = DialogItem(pDlg, IDC_PROGRESS))
        ::SendMessage(hItem, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    nLower = range.iLow;
    nUpper = range.iHigh;
}

// The text shown when a read or write fails while the link still counts as connected.
const char g_szLineLost[] = "Serial Line Lost";

// The started flag is set under m_fileLock when a dialog exists, so it changes in step with the
// chosen path; Load is then disabled on both the button and the menu.
void BeginTransfer(CSerialLink* pLink, CVarnelDlg* pDlg)
{
    if (pDlg) {
        std::lock_guard<std::mutex> lock(pDlg->m_fileLock);
        pLink->m_bTransferStarted = TRUE;
    } else {
        pLink->m_bTransferStarted = TRUE;
    }
    EnableDialogItem(pDlg, ID_LOAD, FALSE);
    EnableDialogMenuItem(pDlg, ID_LOAD, MF_GRAYED);
}

// A copy of the chosen path taken under m_fileLock, or an empty string without a dialog.
CString ChosenImagePath(CVarnelDlg* pDlg)
{
    if (!pDlg)
        return CString();
    std::lock_guard<std::mutex> lock(pDlg->m_fileLock);
    return CString(pDlg->m_szFilePath);
}

// Empty without a dialog or when the link is no longer connected; otherwise clears the chosen path
// under the lock and returns m_strStatus as the upload's name.
CString TakeUploadName(CSerialLink* pLink, CVarnelDlg* pDlg)
{
    if (!pDlg)
        return CString();
    std::lock_guard<std::mutex> lock(pDlg->m_fileLock);
    if (!pLink->m_bConnected)
        return CString();
    pDlg->m_szFilePath[0] = 0;
    return pDlg->m_strStatus;
}

void TaskMessage(LPCTSTR lpszText, UINT nType) { AfxMessageBox(lpszText, nType); }

// SendMessage makes the caller wait until the owner window has handled WM_CLOSE.
void CloseOwnerWhenDone(CSerialLink* pLink)
{
    if (pLink->m_bExitWhenDone)
        ::SendMessage(pLink->m_hOwnerWnd, WM_CLOSE, 0, 0);
}

void SetTransferUi(CVarnelDlg* pDlg, BYTE mode)
{
    // These menu commands follow the same enabled or grayed state as the Load button.
    static const UINT s_menuItems[] = {ID_LOAD, ID_CLEAR_CHANNEL_LIST, ID_KEEP_CHANNEL_LIST};
    // Mode 0 resets the bar and returns every setting control to the user, with Abort and
    // Disconnect disabled.
    if (mode == 0) {
        SetProgressPos(pDlg, 0);
        EnableDialogItem(pDlg, ID_ABORT, FALSE);
        EnableDialogItem(pDlg, ID_DISCONNECT, FALSE);
        EnableDialogItem(pDlg, IDC_COMBO_PORT, TRUE);
        EnableDialogItem(pDlg, IDC_COMBO_BAUD, TRUE);
        EnableDialogItem(pDlg, ID_CONNECT, TRUE);
        EnableDialogItem(pDlg, ID_LOAD, TRUE);
        EnableDialogItem(pDlg, IDC_COMBO_DIRECTION, TRUE);
        EnableDialogItem(pDlg, IDC_COMBO_KIND, TRUE);
        for (UINT nID : s_menuItems)
            EnableDialogMenuItem(pDlg, nID, MF_ENABLED);
    } else if (mode == 1) {
        EnableDialogItem(pDlg, ID_ABORT, TRUE);
        EnableDialogItem(pDlg, IDC_COMBO_PORT, FALSE);
        EnableDialogItem(pDlg, IDC_COMBO_BAUD, FALSE);
        EnableDialogItem(pDlg, ID_LOAD, FALSE);
        EnableDialogItem(pDlg, IDC_COMBO_DIRECTION, FALSE);
        EnableDialogItem(pDlg, ID_CONNECT, FALSE);
        EnableDialogItem(pDlg, IDC_COMBO_KIND, FALSE);
        for (UINT nID : s_menuItems)
            EnableDialogMenuItem(pDlg, nID, MF_GRAYED);
    }
}
