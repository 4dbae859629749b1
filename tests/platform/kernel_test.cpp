/*
 * Tests the Win32-style kernel layer: manual- and auto-reset events, waits on one or several
 * handles, recursive mutex ownership, threads started suspended with _beginthreadex, the tick
 * count, per-thread last error and injected call failures. Timed waits are checked against Clock
 * and MsSince so that a wait is shown to have blocked or woken as expected. The platform::testing
 * hooks move the tick count without real waiting and make a chosen call fail.
 */
#include "platform/testing.h"
#include "support/elapsed.h"
#include "win32/error.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using support::Clock;
using support::MsSince;

TEST(Kernel, ManualAndAutoResetEvents)
{
    HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Created already signalled, so the first zero-time wait on it succeeds without any SetEvent.
    HANDLE autoReset = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "manual reset stays signalled";
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT) << "auto reset clears on a satisfied wait";
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(autoReset));
    // The handle is now stale: closing it again fails with ERROR_INVALID_HANDLE, and a wait on it
    // fails rather than timing out.
    EXPECT_FALSE(CloseHandle(manual));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
}

TEST(Kernel, WaitForMultipleObjectsLowestSignalledIndexWins)
{
    HANDLE h[3];
    for (auto& e : h)
        e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // h[2] is set before h[1], so the result shows the index decides, not the order of setting.
    SetEvent(h[2]);
    SetEvent(h[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    ResetEvent(h[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(h[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0);
    ResetEvent(h[0]);
    ResetEvent(h[2]);
    auto start = Clock::now();
    // With nothing signalled the 30 ms wait must time out; the bound of 29 leaves 1 ms of slack in
    // the measured time.
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 30), WAIT_TIMEOUT);
    EXPECT_GE(MsSince(start), 29);
    for (auto& e : h)
        CloseHandle(e);
}

TEST(Kernel, EventSetFromAnotherThreadWakesWaiter)
{
    HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread t([e] {
        // The sleep lets the main thread block first; the 2000 ms bound shows the waiter woke on
        // the set, not on its 5000 ms limit.
        Sleep(20);
        SetEvent(e);
    });
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 5000), WAIT_OBJECT_0);
    EXPECT_LT(MsSince(start), 2000);
    t.join();
    CloseHandle(e);
}

TEST(Kernel, MutexIsRecursiveForOwnerAndExcludesOthers)
{
    HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // The owner takes the mutex a second time, so it must release it twice before another thread
    // can own it.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    DWORD other = 0;
    // This thread owns m, so the other thread's 20 ms wait times out.
    std::thread t([&] { other = WaitForSingleObject(m, 20); });
    t.join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    // Both acquisitions are released, so this thread no longer owns m and a third release fails.
    EXPECT_FALSE(ReleaseMutex(m));
    std::thread t2([&] {
        other = WaitForSingleObject(m, 20);
        // Releasing its own acquisition leaves m unowned before the handle is closed.
        ReleaseMutex(m);
    });
    t2.join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
    CloseHandle(m);
}

unsigned WINAPI Worker(void* arg)
{
    // arg is the test's atomic counter; the return value 7 is read back as the exit code.
    static_cast<std::atomic<int>*>(arg)->fetch_add(1);
    return 7;
}

TEST(Kernel, SuspendedThreadRunsOnlyAfterResumeAndSignalsItsEnd)
{
    std::atomic<int> ran{0};
    unsigned id = 0;
    HANDLE h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Worker, &ran, CREATE_SUSPENDED, &id));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    // A suspended thread has not run Worker, so its handle stays unsignalled.
    EXPECT_EQ(WaitForSingleObject(h, 30), WAIT_TIMEOUT);
    EXPECT_EQ(ran.load(), 0);
    // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
    EXPECT_EQ(ResumeThread(h), 1u);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 1);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(h);
}

TEST(Kernel, TickCountAdvancesAndWraps)
{
    DWORD a = GetTickCount();
    // The count jumps 300000 ms at once; the 310000 bound leaves room for the real time between
    // reads.
    platform::testing::AdvanceTickCount(300000);
    DWORD b = GetTickCount();
    EXPECT_GE(b - a, 300000u);
    EXPECT_LT(b - a, 310000u);
    // 0xFFFFFFF0 is 16 ms before the wrap, so 40 ms of sleep carries past it; unsigned subtraction
    // still gives the elapsed time, e.g. 24 - 0xFFFFFFF0 = 40.
    platform::testing::SetTickCount(0xFFFFFFF0u);
    DWORD before = GetTickCount();
    Sleep(40);
    DWORD after = GetTickCount();
    EXPECT_LT(after, before) << "the 32-bit count wrapped";
    EXPECT_GE(static_cast<DWORD>(after - before), 39u);
    EXPECT_LT(static_cast<DWORD>(after - before), 2000u);
}

TEST(Kernel, LastErrorIsPerThread)
{
    SetLastError(5);
    // The thread's 87 goes to its own slot; this thread's 5 stays.
    std::thread t([] { SetLastError(87); });
    t.join();
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(Kernel, InjectedFailureHitsTheChosenCall)
{
    // Argument 1 picks the second CreateEvent, counting from zero; the calls before and after it
    // succeed.
    platform::testing::InjectFailure(platform::testing::FailurePoint::CreateEvent, 1);
    HANDLE first = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE second = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE third = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    CloseHandle(first);
    CloseHandle(third);
}

} // namespace

namespace {

// Every set of an auto-reset event releases one more of the threads that wait on it (alone or with
// another event), and none of them is released by the other event, which nobody sets.
TEST(Kernel, AutoResetEventReleasesOneWaiterPerSetAndNoneOfAnotherEvents)
{
    HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE other = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    constexpr int kWaiters = 4;
    std::atomic<int> released{0};
    std::atomic<int> otherReleased{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&] {
            if (WaitForSingleObject(e, 10000) == WAIT_OBJECT_0)
                ++released;
        });
        threads.emplace_back([&] {
            HANDLE both[2] = {other, e};
            // Woken by sets of `e` too: any it takes counts as released.
            DWORD r = WaitForMultipleObjects(2, both, FALSE, 10000);
            if (r == WAIT_OBJECT_0)
                ++otherReleased;
            else if (r == WAIT_OBJECT_0 + 1)
                ++released;
        });
    }
    // Gives the threads time to start waiting before the first set.
    Sleep(50);
    for (int set = 1; set <= 2 * kWaiters; ++set) {
        SetEvent(e);
        auto deadline = Clock::now() + std::chrono::seconds(5);
        // Polls for up to 5 s until this set's waiter has counted itself.
        while (released.load() < set && Clock::now() < deadline)
            Sleep(1);
        EXPECT_EQ(released.load(), set);
        // The event was taken: another set is needed for the next waiter.
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    }
    Sleep(20);
    EXPECT_EQ(otherReleased.load(), 0);
    // Lets any thread still waiting on `other` return, so the joins cannot hang.
    SetEvent(other);
    for (auto& t : threads)
        t.join();
    // Each thread counts itself at most once, so a wait that timed out shows up as a shortfall
    // here.
    EXPECT_EQ(released.load() + otherReleased.load(), 2 * kWaiters);
    CloseHandle(e);
    CloseHandle(other);
}

} // namespace
