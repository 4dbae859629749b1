/*
 * Holds the test seams at their idle values; CallFails reads the failure hook once and asks it
 * only when one is set.
 */
#include "win32/seams.h"

namespace platform {

std::atomic<std::int64_t> g_tickCountOffset{0};
std::atomic<bool (*)(FailurePoint)> g_failCall{nullptr};
std::atomic<std::vector<DWORD> (*)()> g_ownHostAddresses{nullptr};

bool CallFails(FailurePoint point)
{
    bool (*fails)(FailurePoint) = g_failCall.load();
    return fails && fails(point);
}

} // namespace platform
