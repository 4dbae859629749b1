// The layer's test interface: moves the tick count, counts handles, pins this machine's addresses, makes
// calls fail. It lives in the testing library (platform/testing/), which only tests and benchmarks link;
// it works through the seams of win32/seams.h, which the program leaves unset.
#pragma once

#include "win32/seams.h"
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

using FailurePoint = platform::FailurePoint;

// The call at `failurePoint` fails once, after `skip` calls that succeed.
void InjectFailure(FailurePoint failurePoint, int skip = 0);
void ClearInjectedFailures();

} // namespace platform::testing
