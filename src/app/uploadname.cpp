// The upload file's name: the data kind and the local date, put into the status text.
#include "app/varneldlg.h"
#include "engine/datakinds.h"

#include <cstdio>
#include <ctime>

namespace {

// By data kind. SatcoDX, Still Image, Brindock and Vodov get names of their own too, with the extension
// that the file choice detects them by, so that an upload never replaces an unrelated file.
const char* const s_uploadNames[] = {
    "Boot(%s).dat",    "Indata(%s).dat", "Program(%s).dat",  "Flash(%s).dat", "SatcoDX(%s).sdx",
    "Image(%s).jpg",   "Key(%s).dat",    "Brindock(%s).mem", "Vodov(%s).dat",
};

} // namespace

CString UploadFileName(int nKind, int nYear, int nMonth, int nDay)
{
    CString strName;
    if (nKind < 0 || nKind >= static_cast<int>(sizeof(s_uploadNames) / sizeof(s_uploadNames[0])))
        return strName;
    char dateString[20];
    snprintf(dateString, sizeof(dateString), "%4d %02d %02d", nYear, static_cast<BYTE>(nMonth), static_cast<BYTE>(nDay));
    strName.Format(s_uploadNames[nKind], dateString);
    return strName;
}

LRESULT CVarnelDlg::OnUploadFileName(WPARAM wParam, LPARAM lParam)
{
    time_t ltime;
    time(&ltime);
    struct tm today = *localtime(&ltime);

    if (m_cbDirection.GetCurSel() == DIRECTION_UPLOAD) {
        CString strName = UploadFileName(m_cbKind.GetCurSel(), today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
        if (!strName.IsEmpty()) {
            // The status text is the transfer's from its hello on: changed under the file lock.
            std::lock_guard<std::mutex> lock(m_fileLock);
            m_strStatus = strName;
        }
    }
    UpdateData(FALSE);
    return 0;
}
