// TRACE and ASSERT as a debug build has them.
#define _DEBUG 1
#include "afx/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Turns VARNEL_TRACE on or off, runs report while standard error is captured, and returns what it
// printed. The variable is unset afterwards so that later tests start quiet.
std::string Captured(void (*report)(), bool enabled)
{
    if (enabled)
        setenv("VARNEL_TRACE", "1", 1);
    else
        unsetenv("VARNEL_TRACE");
    testing::internal::CaptureStderr();
    report();
    std::string text = testing::internal::GetCapturedStderr();
    unsetenv("VARNEL_TRACE");
    return text;
}

// The prefix of a report from `line` of this file.
std::string At(int line) { return std::string(__FILE__) + "(" + std::to_string(line) + ") : "; }

TEST(TraceDebug, ReportsFileLineAndMessage)
{
    // Statics let the lambda stay captureless, which it must be to convert to the plain function
    // pointer that Captured takes; traceLine records the line of the first TRACE.
    static int traceLine;
    auto trace = [] {
        traceLine = __LINE__ + 1;
        TRACE("key=0x%x, 0x%x.\n", 0x1bu, 0x10001u);
        TRACE0(" READ TASK EXIT .\n");
    };
    std::string text = Captured(trace, true);
    EXPECT_EQ(text, At(traceLine) + "key=0x1b, 0x10001.\n" + At(traceLine + 1) + " READ TASK EXIT .\n");
    EXPECT_EQ(Captured(trace, false), "") << "quiet without VARNEL_TRACE";
}

TEST(TraceDebug, AssertReportsAndGoesOn)
{
    static int assertLine;
    static int evaluations;
    auto check = [] {
        const char* lpBuffer = nullptr;
        assertLine = __LINE__ + 1;
        ASSERT(lpBuffer != NULL);
        ASSERT(++evaluations > 0);
        VERIFY(++evaluations > 0);
    };
    evaluations = 0;
    std::string text = Captured(check, true);
    EXPECT_EQ(text, At(assertLine) + "assertion failed: lpBuffer != NULL\n");
    // ASSERT printed its report and went on rather than stopping, and evaluations is 2, so in a
    // debug build ASSERT and VERIFY each evaluate their argument exactly once.
    EXPECT_EQ(evaluations, 2);
}

} // namespace
