/*
 * Checks the process-wide abort and invisible flags and the environment reader; the cases that
 * change process state run in a child so nothing leaks into later tests.
 */
#include "shared/ProcessFlags.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "shared/AbortRequest.h"
#include "support/ChildProcess.h"

namespace {

TEST(ProcessFlags, AbortRequestIsClearedByReadingAndReachesWalks) {
    const auto result = testsupport::runInChild([] {
        const bool before = takeAbortRequest() || abortRequested();
        requestAbort();
        const bool seen = abortRequested();
        const bool cleared = !takeAbortRequest() && !abortRequested();
        requestAbort();
        // A request is taken once: the first take returns true, the next false.
        const bool taken = takeAbortRequest() && !takeAbortRequest();
        _exit(!before && seen && cleared && taken ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0);
}

TEST(ProcessFlags, InvisibleMode) {
    EXPECT_FALSE(isInvisibleMode());
    setInvisibleMode(true);
    EXPECT_TRUE(isInvisibleMode());
    // Runs in the test process itself, so the flag is set back to false.
    setInvisibleMode(false);
    EXPECT_FALSE(isInvisibleMode());
}

TEST(ProcessFlags, EnvironmentVariables) {
    const auto result = testsupport::runInChild([] {
        setenv("BRIMVEL_TEST_VALUE", "C:\\Program Files \xC3\xA4", 1);
        setenv("BRIMVEL_TEST_EMPTY", "", 1);
        unsetenv("BRIMVEL_TEST_UNSET");
        CString value = u"stale";
        // The UTF-8 bytes set above must arrive as the one UTF-16 unit on the right.
        const bool set = getEnvironmentVariable(u"BRIMVEL_TEST_VALUE", value) && value == u"C:\\Program Files \u00e4";
        const bool empty = getEnvironmentVariable(u"BRIMVEL_TEST_EMPTY", value) && value.IsEmpty();
        value = u"stale";
        // A missing variable returns false and empties the output.
        const bool unset = !getEnvironmentVariable(u"BRIMVEL_TEST_UNSET", value) && value.IsEmpty();
        _exit(set && empty && unset ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
