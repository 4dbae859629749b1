#include "platform/testing.h"

#include <atomic>

namespace platform::testing {
namespace {
// -1: no failure armed; otherwise the number of calls to let pass first.
std::atomic<int> g_armed[static_cast<int>(FailurePoint::Count)] = {-1, -1, -1, -1};
} // namespace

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
