// CDebugDlg: Capture ON and OFF; the received lines go byte for byte into a file the user chooses.
#include "debugconsole/debugdialog.h"

#include <cstdio>
#include <cstring>

void CDebugDlg::OnCaptureOn()
{
    OPENFILENAME ofn;
    std::memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = m_hWnd;
    ofn.hInstance = AfxGetInstanceHandle();
    ofn.lpstrFilter = "*.CAP\0*.cap\0*.*\0*.*\0";
    // The buffer seeds the dialog with the previous capture path and receives the new one.
    ofn.lpstrFile = m_szCapturePath;
    ofn.nMaxFile = sizeof(m_szCapturePath);
    ofn.lpstrTitle = "File Open";
    ofn.Flags = 0;
    // Cancel or a dialog failure leaves capture off; the extended error goes only to the debug
    // trace.
    if (!GetOpenFileName(&ofn)) {
        TRACE("%d", static_cast<int>(CommDlgExtendedError()));
        return;
    }

    // modeCreate empties an existing file, and shareExclusive keeps others from opening it while
    // the capture runs.
    if (!m_fileCapture.Open(m_szCapturePath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
        AfxMessageBox("File Open Error", MB_ICONERROR);
        return;
    }

    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    char fname2[_MAX_FNAME + _MAX_EXT];
    _splitpath(m_szCapturePath, drive, dir, fname, ext);
    // The title shows only the name and extension, cut to fit fname2.
    std::snprintf(fname2, sizeof(fname2), "%s%s", fname, ext);
    CString strTitle;
    strTitle.Format("DEBUG %s", fname2);
    SetWindowText(strTitle);

    // Set only after the file has opened, so OnClose and OnCaptureOff can rely on it to decide
    // whether to close.
    m_bCapture = TRUE;
    m_btnCaptureOn.EnableWindow(FALSE);
    m_btnCaptureOff.EnableWindow(TRUE);
}

void CDebugDlg::OnCaptureOff()
{
    // The handle test skips a file that is already closed; OnClose calls this when capture is on.
    if (m_bCapture == TRUE && m_fileCapture.m_hFile != CFile::hFileNull)
        m_fileCapture.Close();
    m_bCapture = FALSE;
    m_btnCaptureOn.EnableWindow(TRUE);
    m_btnCaptureOff.EnableWindow(FALSE);
}
