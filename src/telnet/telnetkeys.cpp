// CTelnetDlg: the routing of keys, key-command lines and their playing on the serial link.
#include "telnet/telnetcontrol.h"

#include "engine/seriallink.h"

#include <cstdio>
#include <cstring>

namespace {

// ESC "[" two digits "~" for F1 to F12; the codes skip 16 and 22.
const char g_szFunctionKeys[12][6] = {
    "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~",
    "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
};

// ESC "[" and a letter for left, up, right and down.
const char g_szCursorKeys[4][4] = {"\x1b[D", "\x1b[A", "\x1b[C", "\x1b[B"};

} // namespace

// Returning TRUE swallows the message before the dialog's own key handling sees it.
BOOL CTelnetDlg::PreTranslateMessage(MSG* pMsg)
{
    UINT nKey = LOBYTE(pMsg->wParam);
    if (pMsg->message == WM_KEYDOWN) {
        // With Ctrl held, each key press is swallowed, and Ctrl+Space also clears the output.
        if (GetKeyState(VK_CONTROL) & 0x8000) {
            if (nKey == VK_SPACE)
                m_editOutput.SetWindowText("");
            return TRUE;
        }
        // In remote mode each key press becomes a key command and types nothing into the dialog.
        if (m_chkRemote.GetCheck() == BST_CHECKED) {
            SendKeyCommand(nKey);
            return TRUE;
        }
        // Escape is swallowed so that the dialog does not close on it.
        if (pMsg->wParam == VK_ESCAPE)
            return TRUE;
    } else if (pMsg->message == WM_SYSKEYDOWN) {
        // System keys are sent too, but they still reach the base class.
        if (m_chkRemote.GetCheck() == BST_CHECKED)
            SendKeyCommand(nKey);
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CTelnetDlg::SendKeyCommand(UINT nKey)
{
    BYTE k = LOBYTE(nKey);
    KEY_COMMAND keyCommand;
    // F1 (0x70) minus 0x6F gives "VK_F1". Left (0x25) minus 0x24 gives "VK_A1", up to Down as
    // "VK_A4". Any other key gives its decimal code, such as "VK_N65" for 'A'.
    if (k >= VK_F1 && k <= VK_F12)
        snprintf(keyCommand, sizeof(keyCommand), "VK_F%d\r\n", k - 0x6F);
    else if (k >= VK_LEFT && k <= VK_DOWN)
        snprintf(keyCommand, sizeof(keyCommand), "VK_A%d\r\n", k - 0x24);
    else
        snprintf(keyCommand, sizeof(keyCommand), "VK_N%d\r\n", k);
    unsigned nLen = static_cast<unsigned>(strlen(keyCommand));

    // A server forwards the line to its peers instead of playing it on the serial link.
    if (m_bServerMode) {
        WriteToPeers(reinterpret_cast<const BYTE*>(keyCommand), nLen);
        return;
    }
    CSocketComm* pCurrent = m_pCurrent;
    if (pCurrent != NULL && pCurrent->IsOpen())
        PlayKeyCommand(keyCommand, nLen);
}

int CTelnetDlg::PlayKeyCommand(const char* pData, unsigned nLen)
{
    int nNumber = 0;
    int nDigits = 0;
    // Up to three digits after the four-character prefix make the number, and other characters are
    // skipped: "VK_F12\r\n" gives 12, which plays the five bytes of g_szFunctionKeys[11].
    for (unsigned i = 4; i < nLen && nDigits < 3; i++) {
        if (pData[i] >= '0' && pData[i] <= '9') {
            nNumber = nNumber * 10 + (pData[i] - '0');
            nDigits++;
        }
    }

    const char* pBytes = NULL;
    DWORD dwCount = 0;
    char byKey = 0;
    if (nLen >= 4 && memcmp(pData, "VK_F", 4) == 0) {
        if (nNumber >= 1 && nNumber <= 12) {
            pBytes = g_szFunctionKeys[nNumber - 1];
            dwCount = 5;
        }
    } else if (nLen >= 4 && memcmp(pData, "VK_A", 4) == 0) {
        if (nNumber >= 1 && nNumber <= 4) {
            pBytes = g_szCursorKeys[nNumber - 1];
            dwCount = 3;
        }
    } else if (nLen >= 4 && memcmp(pData, "VK_N", 4) == 0) {
        byKey = static_cast<char>(nNumber & 0xFF);
        // Uppercase letters go out lowercase, so "VK_N65" sends 'a'.
        if (byKey >= 'A' && byKey <= 'Z')
            byKey += 32;
        pBytes = &byKey;
        dwCount = 1;
    }
    // An unmatched prefix, a number out of range or an unconnected link writes nothing and returns
    // 0.
    if (pBytes == NULL || m_pSerial->m_bConnected != TRUE)
        return 0;
    return static_cast<int>(m_pSerial->Write(reinterpret_cast<const BYTE*>(pBytes), dwCount));
}
