// The upload file's name: the data kind and the local date, put into the status text.
#include "app/varneldlg.h"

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

LRESULT CVarnelDlg::OnUploadFileName(WPARAM wParam, LPARAM lParam)
{
    time_t ltime;
    time(&ltime);
    struct tm* today = localtime(&ltime);
    char dateString[20];
    BYTE month = static_cast<BYTE>(today->tm_mon + 1);
    BYTE day = static_cast<BYTE>(today->tm_mday);
    snprintf(dateString, sizeof(dateString), "%4d %02d %02d", today->tm_year + 1900, month, day);

    if (m_cbDirection.GetCurSel() == DIRECTION_UPLOAD) {
        int nKind = m_cbKind.GetCurSel();
        if (nKind >= 0 && nKind < static_cast<int>(sizeof(s_uploadNames) / sizeof(s_uploadNames[0])))
            m_strStatus.Format(s_uploadNames[nKind], dateString);
    }
    UpdateData(FALSE);
    return 0;
}
