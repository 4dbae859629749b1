// The settings file "varnel.cfg": eleven positional value lines and "//" comment lines, read once at start.
#include "app/varneldlg.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int SETTINGS_LINE_MAX = 255; // characters per read
const int SETTINGS_VALUE_LINES = 11;

// One read of the file as a text stream: at most nMax characters, up to and including the line feed; a
// CR LF pair reads as one line end. NULL when nothing could be read.
char* ReadSettingsLine(char* szLine, int nMax, FILE* fp)
{
    int nLen = 0;
    while (nLen < nMax) {
        int c = getc(fp);
        if (c == EOF)
            break;
        if (c == '\r') {
            int next = getc(fp);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                ungetc(next, fp);
        }
        szLine[nLen++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    szLine[nLen] = 0;
    return nLen > 0 && !ferror(fp) ? szLine : NULL;
}

// Keywords match the start of the line over their own length.
BOOL StartsWith(const char* szLine, const char* szKeyword)
{
    return strncmp(szLine, szKeyword, strlen(szKeyword)) == 0;
}

// A decimal integer with leading blanks and a sign; no number gives 0, and a number beyond the int range
// stays at its nearest end.
int SettingsNumber(const char* szLine)
{
    long nValue = strtol(szLine, NULL, 10);
    if (nValue > INT_MAX)
        return INT_MAX;
    if (nValue < INT_MIN)
        return INT_MIN;
    return static_cast<int>(nValue);
}

// The port of "COMn" or "COMnn": the two characters after "COM", reduced to a byte.
BYTE SettingsPort(const char* szLine)
{
    BYTE c4 = static_cast<BYTE>(szLine[3]);
    BYTE c5 = static_cast<BYTE>(szLine[4]);
    if (c5 >= '0' && c5 <= '9')
        return static_cast<BYTE>(10 * (c4 - '0') + (c5 - '0'));
    return static_cast<BYTE>(c4 - '0');
}

// Stores value line nLine (0 for line 1) in the dialog's settings members; FALSE when its value is refused.
BOOL TakeValueLine(CVarnelDlg* pDlg, int nLine, const char* szLine)
{
    switch (nLine) {
    case 0:
        if (!StartsWith(szLine, "COM"))
            return FALSE;
        pDlg->m_nCfgPort = SettingsPort(szLine);
        return pDlg->m_nCfgPort != 0 && pDlg->m_nCfgPort <= 50;
    case 1:
        // The baud list has the indices 0 to 4.
        pDlg->m_nCfgBaud = SettingsNumber(szLine);
        return pDlg->m_nCfgBaud >= 0 && pDlg->m_nCfgBaud <= 4;
    case 2: pDlg->m_bCfgKeep = StartsWith(szLine, "CLEAR") ? 0 : 1; return TRUE;
    case 3: pDlg->m_bCfgUpload = StartsWith(szLine, "UPLOAD") ? 1 : 0; return TRUE;
    case 4: pDlg->m_bCfgExit = StartsWith(szLine, "EXIT") ? 1 : 0; return TRUE;
    case 5: pDlg->m_bCfgShowResult = StartsWith(szLine, "YES") ? 1 : 0; return TRUE;
    case 6: pDlg->m_nCfgX = SettingsNumber(szLine); return pDlg->m_nCfgX <= 1024;
    case 7: pDlg->m_nCfgY = SettingsNumber(szLine); return pDlg->m_nCfgY <= 1024;
    case 8:
        strncpy(pDlg->m_szCfgPath, szLine, sizeof(pDlg->m_szCfgPath) - 1);
        pDlg->m_szCfgPath[sizeof(pDlg->m_szCfgPath) - 1] = 0;
        return TRUE;
    default: return TRUE; // lines 10 and 11 carry nothing
    }
}

void ApplySettings(CVarnelDlg* pDlg)
{
    pDlg->m_serial.m_bExitWhenDone = pDlg->m_bCfgExit;
    pDlg->m_serial.m_bShowResult = pDlg->m_bCfgShowResult;
    pDlg->m_cbPort.SetCurSel(pDlg->m_nCfgPort - 1);
    pDlg->m_cbBaud.SetCurSel(pDlg->m_nCfgBaud);
    if (pDlg->m_bCfgKeep == 1)
        pDlg->OnKeepChannelList();
    else
        pDlg->OnClearChannelList();
    pDlg->m_cbDirection.SetCurSel(pDlg->m_bCfgUpload);
    pDlg->MoveWindow(pDlg->m_nCfgX, pDlg->m_nCfgY, 550, 160, TRUE);

    // The path ends before the first control character or byte above 0x7F.
    memset(pDlg->m_szFilePath, 0, sizeof(pDlg->m_szFilePath));
    for (int i = 0; i < SETTINGS_LINE_MAX; i++) {
        BYTE ch = static_cast<BYTE>(pDlg->m_szCfgPath[i]);
        if (ch < 0x20 || ch > 0x7F)
            break;
        pDlg->m_szFilePath[i] = static_cast<char>(ch);
    }
}

} // namespace

int CVarnelDlg::ReadSettingsFile()
{
    int nLine = 0;
    char szLine[SETTINGS_LINE_MAX + 1];

    // A varnel.cfg that is no regular file (a folder, a FIFO) is one that cannot be opened.
    FILE* fp = _fsopen("varnel.cfg", "r", _SH_DENYNO);
    if (fp == NULL)
        return 1;
    while (nLine < SETTINGS_VALUE_LINES) {
        // Cleared, so that the characters after a short line are never an earlier line's.
        memset(szLine, 0, sizeof(szLine));
        if (ReadSettingsLine(szLine, SETTINGS_LINE_MAX, fp) == NULL) {
            fclose(fp);
            return 2;
        }
        if (StartsWith(szLine, "//"))
            continue;
        if (!TakeValueLine(this, nLine, szLine))
            break;
        nLine++;
    }
    if (nLine < SETTINGS_VALUE_LINES) {
        fclose(fp);
        return 3;
    }
    ApplySettings(this);
    fclose(fp);
    return 0;
}
