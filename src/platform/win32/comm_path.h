// Comm device names and the device folder that maps them to device paths.
#pragma once

#include "win32/types.h"

#include <string>

namespace platform {

// $VARNEL_DOSDEVICES, else $XDG_CONFIG_HOME/varnel/dosdevices, else ~/.config/varnel/dosdevices.
std::string CommDeviceFolder();

// The path behind "\\.\COMn" (n 1..255) or "\\.\TELNET" (the prefix may be left out, case does not matter):
// the folder's entry `comN` or `telnet`, or for a COM port without an entry its default device.
// Empty, with `error` set, for any other name and for a port without entry or default device.
std::string CommDevicePath(const char* name, DWORD& error);

// The device of COMn without an entry: COM1-32 /dev/ttyS0-31, COM33-41 /dev/ttyUSB0-8, COM42-50
// /dev/ttyACM0-8; empty for any other n.
std::string DefaultCommDevice(unsigned port);

} // namespace platform
