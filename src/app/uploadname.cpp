// The upload file's name.
#include "app/varneldlg.h"

LRESULT CVarnelDlg::OnUploadFileName(WPARAM wParam, LPARAM lParam) { return 0; }
