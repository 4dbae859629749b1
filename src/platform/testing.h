// The layer's test interface: moves the tick count, injects failures. Only tests call it.
#pragma once

#include "win32/types.h"

#include <cstddef>

namespace platform::testing {

// GetTickCount jumps ahead (or, with SetTickCount, to a chosen value); waits and sleeps stay real time.
void AdvanceTickCount(DWORD milliseconds);
void SetTickCount(DWORD value);

// The number of open handles of the process (events, mutexes, threads, ports, ...).
std::size_t OpenHandleCount();

enum class FailurePoint {
    CreateEvent,
    SetCommMask,
    WSAStartup,
    CreateFile,
    Count
};

// The call at `failurePoint` fails once, after `skip` calls that succeed.
void InjectFailure(FailurePoint failurePoint, int skip = 0);
void ClearInjectedFailures();
// For the layer: true when this call is to fail.
bool ConsumeInjectedFailure(FailurePoint failurePoint);

} // namespace platform::testing
