// Image file choice, file information and data-kind detection.
#include "app/varneldlg.h"

void CVarnelDlg::OnLoad() {}

void CVarnelDlg::OnDropFiles(HDROP hDropInfo) { DragFinish(hDropInfo); }

void CVarnelDlg::ShowFileInfo() {}

void CVarnelDlg::DetectFileKind(const char* ext) {}

BOOL CVarnelDlg::CheckImageSize(CFile* file) { return TRUE; }
