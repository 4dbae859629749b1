#include "platform/testing.h"

#include "win32/kernel.h"
#include "win32/kernel_object.h"

#include <atomic>
#include <mutex>

namespace platform::testing {
namespace {

// Per call: -1, no failure armed; otherwise the number of calls to let pass first.
std::atomic<int> g_armed[static_cast<int>(FailurePoint::Count)] = {-1, -1, -1, -1};

// The failure seam: true when this call is the one armed.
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

std::mutex g_pinMutex;
std::vector<DWORD> g_pinnedAddresses;

// The host-address seam: the pinned addresses.
std::vector<DWORD> PinnedLocalHostAddresses()
{
    std::lock_guard<std::mutex> lock(g_pinMutex);
    return g_pinnedAddresses;
}

} // namespace

void AdvanceTickCount(DWORD milliseconds) { g_tickCountOffset.fetch_add(milliseconds); }

void SetTickCount(DWORD value)
{
    // The distance from the count now, taken modulo 2^32 as GetTickCount is.
    g_tickCountOffset.fetch_add(static_cast<DWORD>(value - GetTickCount()));
}

std::size_t OpenHandleCount() { return HandleCount(); }

void PinLocalHostAddresses(const std::vector<DWORD>& addresses)
{
    std::lock_guard<std::mutex> lock(g_pinMutex);
    g_pinnedAddresses = addresses;
    g_ownHostAddresses.store(addresses.empty() ? nullptr : &PinnedLocalHostAddresses);
}

void InjectFailure(FailurePoint failurePoint, int skip)
{
    g_armed[static_cast<int>(failurePoint)].store(skip);
    g_failCall.store(&ConsumeInjectedFailure);
}

void ClearInjectedFailures()
{
    for (auto& a : g_armed)
        a.store(-1);
}

} // namespace platform::testing
