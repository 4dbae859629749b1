// The settings file "varnel.cfg".
#include "app/varneldlg.h"

int CVarnelDlg::ReadSettingsFile() { return 1; }
