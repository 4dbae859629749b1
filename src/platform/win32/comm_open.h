// Opening a comm device by its name, and the line on standard error that tells a person why it failed.
#pragma once

#include "win32/types.h"

#include <string>

namespace platform {

// Opens the device behind "\\.\COMn" or "\\.\TELNET" for this process alone: read and write, no controlling
// terminal, non-blocking, close-on-exec, locked against a second open. -1 with `error` set when it cannot;
// for a comm name it then writes one line to standard error naming the port, the device and the cause.
int OpenCommDevice(const char* name, DWORD& error);

// The cause of a failed open for a person: `err` is the errno value, or 0 for a device that is no terminal.
// `accessGroup` is the group that may read and write the device ("" when none), named as the remedy for a
// permission denied.
std::string CommOpenCause(int err, const std::string& accessGroup);

// The group, other than root's, whose members may read and write the device at `path`; "" when there is none
// or it cannot be told.
std::string DeviceAccessGroup(const std::string& path);

} // namespace platform
