// What the worker tasks use of the main dialog: its selections, controls and menu, reached through the
// owner window by control id, so that nothing touches a window object once its window is gone.
#pragma once

#include "afx.h"

class CSerialLink;
class CVarnelDlg;

// The owner window of the dialog's link; NULL without a dialog.
HWND OwnerWindow(CVarnelDlg* pDlg);
// The selection of a combo box of the main dialog; -1 when none.
int DialogSelection(CVarnelDlg* pDlg, int nID);
int SelectedKind(CVarnelDlg* pDlg);
int SelectedDirection(CVarnelDlg* pDlg);
int SelectedBaud(CVarnelDlg* pDlg);
void EnableDialogItem(CVarnelDlg* pDlg, int nID, BOOL bEnable);
void ShowDialogItem(CVarnelDlg* pDlg, int nID, BOOL bShow);
void EnableDialogMenuItem(CVarnelDlg* pDlg, UINT nID, UINT nEnable);
void SetProgressPos(CVarnelDlg* pDlg, int nPos);
void SetProgressRange(CVarnelDlg* pDlg, short nLower, short nUpper);
void GetProgressRange(CVarnelDlg* pDlg, int& nLower, int& nUpper);
// The chosen path and the status text are the dialog's, shared under its file lock:
// the connection's transfer begins (after its hello is accepted): until the link closes, a file choice
// changes nothing, and Load is off;
void BeginTransfer(CSerialLink* pLink, CVarnelDlg* pDlg);
// the chosen image path; empty without a dialog;
CString ChosenImagePath(CVarnelDlg* pDlg);
// the upload file's name (the status text) as the upload header takes it; the chosen path is emptied.
// Empty, with nothing changed, once the link has been closed.
CString TakeUploadName(CSerialLink* pLink, CVarnelDlg* pDlg);

// The message of a transfer that ended because the serial line failed.
extern const char g_szLineLost[];

// TRUE when more than dwLimit ms lie between dwSince and dwNow (an unsigned difference: a wrap of the
// tick count does not count as time).
inline BOOL TickElapsed(DWORD dwNow, DWORD dwSince, DWORD dwLimit) { return dwNow - dwSince > dwLimit; }

// A message box of a worker task, captioned with the application's name.
void TaskMessage(LPCTSTR lpszText, UINT nType);
// WM_CLOSE to the owner window, when the settings asked for the program's end after a transfer.
void CloseOwnerWhenDone(CSerialLink* pLink);
