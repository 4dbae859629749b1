// Waiting in a test for a condition that another thread makes true.
#pragma once

#include <chrono>
#include <thread>

namespace support {

// Polls `condition` every millisecond until it holds; false when it still does not after `ms`.
template <typename Condition>
bool PollUntil(Condition condition, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace support
