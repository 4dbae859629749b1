// CTelnetDlg: the text held back of each source (each pool socket's connection, and the box) until it is
// whole, and when it shows.
// Rules:
// - What a read leaves after its last whole piece is held for its source, and only the source's reading
//   thread touches it: the socket's watcher, or ReadTask (the user-interface thread only while no watcher
//   runs, at Start).
// - A piece ends at a NUL, at a LF, or at a CR that another byte than CR or LF follows: a line that the box
//   redraws ("Erasing 42%\r") shows redraw by redraw. A key command keeps its CR LF; a held one that the
//   next bytes do not continue is dealt with alone.
// - Held text shows with the rest of its line, at HELD_LIMIT bytes, at the source's first pass that finds
//   it HELD_WAIT old (counted from its first byte, whatever came since), and at once when the source ends:
//   the peer leaves, the socket stops (STOP, closing, the program's end), the serial line fails or ReadTask
//   ends (Disconnect, the program's end).
// - A CR that no LF follows shows as a line end: the output gets an LF after it, and keeps every byte that
//   the source sent.
#include "telnet/telnetcontrol.h"

#include <string>

namespace {

// The longest text line on the wire: held text of this size is shown without waiting for more.
const unsigned HELD_LIMIT = 2047;
// How long held text waits for the rest of its line, from its first byte, in milliseconds. A reader's
// pass comes within a few tens of milliseconds after that, so held text shows within 300 ms.
const DWORD HELD_WAIT = 250;

// Whether the bytes are a key command up to its line end, or the beginning of one: "VK_", one byte,
// digits, CR and LF. What follows the line end does not count.
BOOL IsKeyCommandSoFar(const char* pData, unsigned nLen)
{
    static const char szPrefix[] = "VK_";
    for (unsigned i = 0; i < nLen; i++) {
        if (i >= sizeof(KEY_COMMAND))
            return FALSE;
        const char c = pData[i];
        if (i < 3) {
            if (c != szPrefix[i])
                return FALSE;
        } else if (c == '\n') {
            return TRUE;
        } else if (c == '\r') {
            if (i + 1 < nLen && pData[i + 1] != '\n')
                return FALSE;
        } else if (c == '\0' || (i > 3 && (c < '0' || c > '9'))) {
            return FALSE;
        }
    }
    return TRUE;
}

// Held bytes that can still become a key command, and data that do not go on with it.
BOOL BreaksHeldKeyCommand(const std::string& strHeld, const char* pData, unsigned nLen)
{
    if (strHeld.empty() || !IsKeyCommandSoFar(strHeld.data(), static_cast<unsigned>(strHeld.size())))
        return FALSE;
    std::string strJoined = strHeld;
    strJoined.append(pData, nLen < sizeof(KEY_COMMAND) ? nLen : sizeof(KEY_COMMAND));
    return !IsKeyCommandSoFar(strJoined.data(), static_cast<unsigned>(strJoined.size()));
}

// The length of the whole pieces at the start of the text: up to its last NUL or LF, or its last CR that
// another byte than CR or LF follows; 0 when there is none.
std::size_t WholeLength(const std::string& strText)
{
    for (std::size_t i = strText.size(); i-- > 0;) {
        const char c = strText[i];
        if (c == '\0' || c == '\n')
            return i + 1;
        if (c == '\r' && i + 1 < strText.size() && strText[i + 1] != '\r' && strText[i + 1] != '\n')
            return i + 1;
    }
    return 0;
}

} // namespace

void CTelnetDlg::OnSerialQuiet() { ShowHeldWhenDue(m_heldSerial); }

void CTelnetDlg::OnSerialEnd() { ShowHeld(m_heldSerial); }

void CTelnetDlg::OnSocketData(CSocketComm* pSocket, const char* pData, unsigned nLen)
{
    ShowWhole(m_held[pSocket - m_sockets], pData, nLen);
}

void CTelnetDlg::OnSocketQuiet(CSocketComm* pSocket) { ShowHeldWhenDue(m_held[pSocket - m_sockets]); }

DWORD CTelnetDlg::GetQuietWait(CSocketComm* pSocket) { return HeldWaitLeft(m_held[pSocket - m_sockets]); }

void CTelnetDlg::OnSocketEnd(CSocketComm* pSocket) { ShowHeld(m_held[pSocket - m_sockets]); }

void CTelnetDlg::ShowWhole(CHeldText& held, const char* pData, unsigned nLen)
{
    std::string& strHeld = held.strText;
    std::string strShown;
    if (BreaksHeldKeyCommand(strHeld, pData, nLen)) {
        HandleData(strHeld.data(), static_cast<unsigned>(strHeld.size()), strShown);
        strHeld.clear();
    }
    const std::size_t nBefore = strHeld.size();
    strHeld.append(pData, nLen);
    const std::size_t nWhole = WholeLength(strHeld);
    std::size_t nDone = nWhole;
    while (strHeld.size() - nDone >= HELD_LIMIT)
        nDone += HELD_LIMIT;
    // Each piece on its own, so that one cut at the limit ends no message before it.
    HandleData(strHeld.data(), static_cast<unsigned>(nWhole), strShown);
    for (std::size_t n = nWhole; n < nDone; n += HELD_LIMIT)
        HandleData(strHeld.data() + n, HELD_LIMIT, strShown);
    strHeld.erase(0, nDone);
    // What is still held came with these data, unless none of the earlier held text went.
    if (nDone >= nBefore)
        held.dwFirst = GetTickCount();
    ShowText(held, strShown);
    ShowHeldWhenDue(held);
}

DWORD CTelnetDlg::HeldWaitLeft(const CHeldText& held)
{
    if (held.strText.empty())
        return INFINITE;
    const DWORD dwAge = GetTickCount() - held.dwFirst;
    return dwAge >= HELD_WAIT ? 0 : HELD_WAIT - dwAge;
}

void CTelnetDlg::ShowHeldWhenDue(CHeldText& held)
{
    if (HeldWaitLeft(held) == 0)
        ShowHeld(held);
}

void CTelnetDlg::ShowHeld(CHeldText& held)
{
    if (held.strText.empty())
        return;
    std::string strShown;
    HandleData(held.strText.data(), static_cast<unsigned>(held.strText.size()), strShown);
    held.strText.clear();
    ShowText(held, strShown);
}

void CTelnetDlg::ShowText(CHeldText& held, const std::string& strShown)
{
    if (strShown.empty())
        return;
    std::string strText;
    strText.reserve(strShown.size() + 16);
    for (const char c : strShown) {
        if (held.bAfterCr && c != '\r' && c != '\n')
            strText += '\n';
        strText += c;
        held.bAfterCr = c == '\r';
    }
    AppendOutput(strText.c_str());
}
