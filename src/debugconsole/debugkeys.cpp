// CDebugDlg: key presses go to the box as raw virtual-key bytes; Ctrl keys copy lines or clear the view.
#include "debugconsole/debugdialog.h"

#include "engine/seriallink.h"

#include <algorithm>
#include <cstring>
#include <new>

BOOL CDebugDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN)
        return CDialog::PreTranslateMessage(pMsg);

    BYTE key = LOBYTE(pMsg->wParam);
    if (GetKeyState(VK_CONTROL) & 0x8000) {
        // 0x63 is also the keypad's 3.
        if (key == 0x43 || key == 0x63)
            CopySelection();
        else if (key == 0x20)
            ClearText();
        return TRUE;
    }

    TRACE("key=0x%x, 0x%x.\n", static_cast<unsigned>(pMsg->wParam), static_cast<unsigned>(pMsg->lParam));
    if (m_pSerial->m_bConnected == TRUE)
        m_pSerial->Write(&key, 1);
    if (pMsg->wParam == VK_ESCAPE)
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// The run of list lines from the anchor to the caret, each followed by CR LF, as OEM text.
void CDebugDlg::CopySelection()
{
    if (!OpenClipboard(m_hWnd))
        return;
    if (!EmptyClipboard()) {
        CloseClipboard();
        return;
    }
    int nCaret = m_lbLines.GetCurSel();
    int nAnchor = m_lbLines.GetAnchorIndex();
    if (nAnchor == LB_ERR)
        TRACE("LB_ERR.\n");
    if (nAnchor == LB_ERR || nCaret == LB_ERR) {
        CloseClipboard();
        return;
    }

    CString TotalString;
    std::size_t nSize = 0;
    for (int i = std::min(nAnchor, nCaret); i <= std::max(nAnchor, nCaret); ++i) {
        int n = m_lbLines.GetTextLen(i);
        char* tempBuf = new (std::nothrow) char[n + 3];
        if (tempBuf == NULL) {
            CloseClipboard();
            return;
        }
        m_lbLines.GetText(i, tempBuf);
        tempBuf[n] = '\r';
        tempBuf[n + 1] = '\n';
        tempBuf[n + 2] = 0;
        TotalString += tempBuf;
        nSize += static_cast<std::size_t>(n) + 3;
        delete[] tempBuf;
    }

    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, nSize);
    if (hMem == NULL) {
        CloseClipboard();
        return;
    }
    char* pText = static_cast<char*>(GlobalLock(hMem));
    std::memcpy(pText, static_cast<LPCTSTR>(TotalString), TotalString.GetLength() + 1);
    GlobalUnlock(hMem);
    if (SetClipboardData(CF_OEMTEXT, hMem) == NULL)
        GlobalFree(hMem);
    CloseClipboard();
}
