// The user-interface thread's wait: Qt's events meanwhile, a wake from any thread or the deadline end it.
#include "qt_harness.h"

#include <QTimer>

#include <chrono>
#include <thread>

namespace qtview {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(QtWait, AWakeFromAnotherThreadEndsTheWaitAtOnce)
{
    std::thread waker([] {
        std::this_thread::sleep_for(milliseconds(50));
        View().Wake();
    });
    auto start = Clock::now();
    EXPECT_TRUE(View().WaitForEvents(start + std::chrono::seconds(20)));
    auto waited = Clock::now() - start;
    waker.join();
    EXPECT_LT(waited, std::chrono::seconds(10)) << "the wake ended it, not the deadline";
}

TEST(QtWait, TheDeadlineEndsAWaitWithNothingToDo)
{
    // Events may end a wait early; the deadline ends it at the latest.
    auto deadline = Clock::now() + milliseconds(60);
    while (Clock::now() < deadline)
        EXPECT_TRUE(View().WaitForEvents(deadline));
    EXPECT_LT(Clock::now() - deadline, std::chrono::seconds(5));
}

TEST(QtWait, QtEventsRunDuringTheWait)
{
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!fired && Clock::now() < deadline)
        View().WaitForEvents(deadline);
    EXPECT_TRUE(fired);
    EXPECT_LT(Clock::now(), deadline);
}

} // namespace
} // namespace qtview
