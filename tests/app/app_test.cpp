/*
 * Checks a serial device's lock and the program's timely, clean end.
 */
#include "app_test.h"

#include "support/elapsed.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool PortFree(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The device is free only if an exclusive lock can be taken at once; the close drops that lock
    // again.
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void ExpectCleanEnd(support::AppRun& app, const std::string& port, const std::function<void()>& end,
                    long withinMs)
{
    const auto start = support::Clock::now();
    end();
    // A fatal failure inside end skips the waits.
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(app.WaitExit(10000)) << "the program did not end";
    EXPECT_LT(support::MsSince(start), withinMs);
    EXPECT_EQ(app.robot.ExitCode(), 0);
    EXPECT_TRUE(PortFree(port));
}
