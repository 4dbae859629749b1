/*
 * Keeps the testing library's failure injection and pinned local addresses. InjectFailure arms a
 * point with the number of calls to let through; ConsumeInjectedFailure counts that down with
 * compare-and-swap, answers true for exactly the call that finds zero, and leaves the point
 * disarmed at -1. Pinned addresses sit behind a mutex and are handed out as copies.
 */
#include "platform/testing.h"

#include <atomic>
#include <mutex>

namespace platform::testing {
namespace {
// -1: no failure armed; otherwise the number of calls to let pass first.
std::atomic<int> g_armed[static_cast<int>(FailurePoint::Count)] = {-1, -1, -1, -1};

std::mutex g_pinMutex;
std::vector<DWORD> g_pinnedAddresses;
} // namespace

void PinLocalHostAddresses(const std::vector<DWORD>& addresses)
{
    std::lock_guard<std::mutex> lock(g_pinMutex);
    g_pinnedAddresses = addresses;
}

std::vector<DWORD> PinnedLocalHostAddresses()
{
    std::lock_guard<std::mutex> lock(g_pinMutex);
    return g_pinnedAddresses;
}

void InjectFailure(FailurePoint failurePoint, int skip) { g_armed[static_cast<int>(failurePoint)].store(skip); }

void ClearInjectedFailures()
{
    for (auto& a : g_armed)
        a.store(-1);
}

bool ConsumeInjectedFailure(FailurePoint failurePoint)
{
    auto& a = g_armed[static_cast<int>(failurePoint)];
    int v = a.load();
    while (v >= 0) {
        if (a.compare_exchange_weak(v, v - 1))
            return v == 0;
    }
    return false;
}

} // namespace platform::testing
