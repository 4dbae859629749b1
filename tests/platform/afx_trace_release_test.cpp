// TRACE and ASSERT as a release build (no _DEBUG) has them.
#include "afx/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(TraceRelease, ReportsNothingAndEvaluatesOnlyVerify)
{
    int evaluations = 0;
    setenv("VARNEL_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    TRACE("%d\n", ++evaluations);
    TRACE0("text\n");
    ASSERT(++evaluations < 0);
    VERIFY(++evaluations > 0);
    std::string text = testing::internal::GetCapturedStderr();
    unsetenv("VARNEL_TRACE");
    EXPECT_EQ(text, "");
    EXPECT_EQ(evaluations, 1) << "only VERIFY evaluates its argument";
}

} // namespace
