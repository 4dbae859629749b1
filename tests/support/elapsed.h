// Time that passed in a test, on the steady clock.
#pragma once

#include <chrono>

namespace support {

using Clock = std::chrono::steady_clock;

// Whole milliseconds from `since` to now.
inline long MsSince(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

} // namespace support
