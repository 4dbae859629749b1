// CTelnetDlg: the output text and the lines typed into the input field.
#include "telnet/telnetcontrol.h"

#include "engine/messages.h"

#include <cstring>

namespace {

// An append gives up on each of its messages after this long.
const UINT APPEND_TIMEOUT = 1000;

// The longest text line on the wire, its NUL included.
const int LINE_LIMIT = 2047;

} // namespace

// Off the user-interface thread the append is one message to the console, whose handler makes it there:
// appends from several threads then never interleave, so each lands whole at the end of the text.
int CTelnetDlg::AppendOutput(const char* pszText)
{
    if (GetCurrentThreadId() != m_dwWindowThread) {
        DWORD_PTR dwResult = 0;
        if (!SendMessageTimeout(m_hConsoleWnd, WM_TELNET_APPEND, 0, reinterpret_cast<LPARAM>(pszText), SMTO_NORMAL,
                                APPEND_TIMEOUT, &dwResult))
            return 0;
        return static_cast<int>(dwResult);
    }
    HWND hOutput = m_hOutputWnd;
    DWORD_PTR dwLength = 0;
    DWORD_PTR dwResult = 0;
    if (!SendMessageTimeout(hOutput, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, APPEND_TIMEOUT, &dwLength))
        return 0;
    if (!SendMessageTimeout(hOutput, EM_SETSEL, dwLength, static_cast<LPARAM>(dwLength), SMTO_NORMAL, APPEND_TIMEOUT,
                            &dwResult))
        return 0;
    if (!SendMessageTimeout(hOutput, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pszText), SMTO_NORMAL,
                            APPEND_TIMEOUT, &dwResult))
        return 0;
    return 1;
}

void CTelnetDlg::OnSendLine()
{
    CSocketComm* pCurrent = m_pCurrent;
    if (!m_bInputFocus || pCurrent == NULL || !pCurrent->IsOpen())
        return;
    CString strText;
    m_editInput.GetWindowText(strText);
    if (strText.IsEmpty())
        return;
    strText = (m_bServerMode ? "Server >> " : "Client >> ") + strText + "\r\n";

    int n = strText.GetLength() + 1;
    if (n > LINE_LIMIT)
        n = LINE_LIMIT;
    MsgProxy msgProxy;
    memcpy(msgProxy.data, strText.GetString(), n);
    if (m_bServerMode)
        WriteToPeers(msgProxy.data, n);
    else
        WriteToPeer(pCurrent, msgProxy.data, n, PEER_WAIT);

    AppendOutput(strText);
    m_editInput.SetWindowText("");
}

LRESULT CTelnetDlg::OnAppendMessage(WPARAM, LPARAM lParam) { return AppendOutput(reinterpret_cast<const char*>(lParam)); }
