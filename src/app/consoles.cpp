// The Debug and Telnet commands: the consoles.
#include "app/varneldlg.h"

// CVarnelDlg::OnDebug is with the debug console: src/debugconsole/debugdialog.cpp.

// CVarnelDlg::OnTelnet is with the telnet console: src/telnet/telnetcontrol.cpp.
