// The layer's test interface: moves the tick count, injects failures. Only tests call it.
#pragma once

#include "win32/types.h"

#include <cstddef>
#include <vector>

namespace platform::testing {

// GetTickCount jumps ahead (or, with SetTickCount, to a chosen value); waits and sleeps stay real time.
void AdvanceTickCount(DWORD milliseconds);
void SetTickCount(DWORD value);

// The number of open handles of the process (events, mutexes, threads, ports, ...).
std::size_t OpenHandleCount();

// This machine's own host name resolves to `addresses` (host byte order, first address first) in place
// of the addresses of its interfaces, and its canonical name is the host name itself, without asking
// the resolver. An empty list ends the pin.
void PinLocalHostAddresses(const std::vector<DWORD>& addresses);
// For the layer: the pinned addresses, empty when none are.
std::vector<DWORD> PinnedLocalHostAddresses();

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
