// The three places where the tests reach into the layer. The program never sets them, so there GetTickCount
// has no offset, no call is made to fail and this machine's host name resolves to its interfaces' addresses.
// The testing library (platform/testing.h) sets them; each costs the program one atomic load.
#pragma once

#include "win32/types.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {

// Milliseconds added to the monotonic clock to make GetTickCount.
extern std::atomic<std::int64_t> g_tickCountOffset;

// The calls that can be made to fail as they fail for want of resources.
enum class FailurePoint {
    CreateEvent,
    SetCommMask,
    WSAStartup,
    CreateFile,
    Count
};
// When set, asked at the start of each of those calls: true makes the call fail.
extern std::atomic<bool (*)(FailurePoint)> g_failCall;
// True when g_failCall is set and says that this call fails.
bool CallFails(FailurePoint point);

// When set and it gives addresses, this machine's host name resolves to them (host byte order, in order)
// in place of the addresses of its interfaces, and its canonical name is the host name itself.
extern std::atomic<std::vector<DWORD> (*)()> g_ownHostAddresses;

} // namespace platform
