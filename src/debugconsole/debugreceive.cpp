// CDebugDlg: a line from the box reaches the capture file, the line list and the text view.
#include "debugconsole/debugdialog.h"

namespace {

const int kMaxListLines = 500;

} // namespace

LRESULT CDebugDlg::OnSerialLine(WPARAM wParam, LPARAM lParam)
{
    int L = m_nLineLength;
    if (m_bCapture == TRUE)
        m_fileCapture.Write(m_szLine, static_cast<UINT>(L));

    // The list takes the line without its final CR LF.
    BOOL bEndsInCrLf = L >= 2 && m_szLine[L - 2] == '\r' && m_szLine[L - 1] == '\n';
    m_szLine[bEndsInCrLf ? L - 2 : L] = 0;
    m_lbLines.AddString(m_szLine);
    if (m_lbLines.GetCount() > kMaxListLines)
        m_lbLines.DeleteString(0);
    if (bEndsInCrLf) {
        m_szLine[L - 2] = '\r';
        m_szLine[L - 1] = '\n';
        m_szLine[L] = 0;
    }

    // The text view gets the whole line at its end, whatever the user selected there.
    long nLength = m_richText.GetTextLength();
    m_richText.SetSel(nLength, nLength);
    m_richText.ReplaceSel(m_szLine, FALSE);
    return 0;
}

void CDebugDlg::ClearText() { m_richText.SetWindowText(""); }
