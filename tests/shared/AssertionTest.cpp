/*
 * Checks the assertion helpers, each in a child process because a failed assertion ends its
 * process. CheckAssertion reports and returns, while BRIMVEL_ASSERT also exits with 255.
 */
#include "shared/Assertion.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ChildProcess.h"

namespace {

TEST(Assertion, HoldingConditionReturnsTrueQuietly) {
    const auto result = testsupport::runInChild([] { _exit(CheckAssertion(1, "unused", 1) ? 0 : 1); });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
}

TEST(Assertion, FailureExits255AndPrintsTheTextOnStdout) {
    const auto result = testsupport::runInChild([] {
        unsetenv("BRIMVEL_MSGBOX_SCRIPT");
        const int handles = 0;
        BRIMVEL_ASSERT(handles > 0);
    });
    EXPECT_EQ(result.exitCode, 255);
    const std::string expected = "Assertion condition (handles > 0) failed in the file \"";
    // rfind from position 0 checks that the output begins with this text.
    EXPECT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
    EXPECT_NE(result.out.find("AssertionTest.cpp\" at line "), std::string::npos);
    EXPECT_EQ(result.out.back(), '\n');
    // The box was answered without a user, so nothing waited for one.
    EXPECT_NE(result.err.find("[Assertion error]"), std::string::npos) << result.err;
}

TEST(Assertion, CheckAssertionAppendsTheLine) {
    // CheckAssertion alone returns false and the child carries on, so the 255 exit comes from the
    // macro. The line is appended to the text as a number.
    const auto result = testsupport::runInChild([] { _exit(CheckAssertion(0, "text at line ", 42) ? 1 : 0); });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "text at line 42\n");
}

}  // namespace
