// Comm device names and the device folder that maps them to device paths.
#pragma once

#include "win32/types.h"

#include <string>

namespace platform {

// $VARNEL_DOSDEVICES, else $XDG_CONFIG_HOME/varnel/dosdevices, else ~/.config/varnel/dosdevices.
std::string CommDeviceFolder();

// The path behind "\\.\COMn" (n 1..255) or "\\.\TELNET" (the prefix may be left out, case does not matter):
// the folder's entry `comN` or `telnet`, or /dev/ttyS(n-1) for a COM port without an entry.
// Empty, with `error` set, for any other name.
std::string CommDevicePath(const char* name, DWORD& error);

} // namespace platform
