// The system's own window messages, posted and sent between its threads and windows.
#pragma once

#include "afx.h"

#define WM_UPLOAD_FILENAME (WM_USER + 1)
#define WM_SERIAL_LINE (WM_USER + 2)
#define WM_TELNET_RESERVED (WM_USER + 3)
#define WM_SOCKET_EVENT (WM_USER + 4)
#define WM_TELNET_APPEND (WM_USER + 5) // to the telnet console: append the text in lParam, from another thread
