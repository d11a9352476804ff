// Fanotify watches drives only for root: a program given CAP_SYS_ADMIN as a
// file capability runs raised for whoever starts it and is refused.
#include "platform/files/FanotifyWatch.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/errors/LastError.h"
#include "support/ChildProcess.h"

namespace {

constexpr int kNoCapability = 3;

// Switches to the test user keeping CAP_SYS_ADMIN in effect, as a file
// capability would give it; false when the capability could not be kept.
bool becomeTestUserWithSysAdmin() {
    const char* configured = std::getenv("BRIMVEL_TEST_USER");
    const passwd* account = getpwnam(configured && *configured ? configured : "brimveltest");
    if (!account || prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return false;
    if (setgid(account->pw_gid) != 0 || setuid(account->pw_uid) != 0) return false;
    cap_t caps = cap_init();
    const cap_value_t sysAdmin[] = {CAP_SYS_ADMIN};
    const bool raised = caps && cap_set_flag(caps, CAP_PERMITTED, 1, sysAdmin, CAP_SET) == 0 &&
                        cap_set_flag(caps, CAP_EFFECTIVE, 1, sysAdmin, CAP_SET) == 0 && cap_set_proc(caps) == 0;
    if (caps) cap_free(caps);
    return raised;
}

TEST(FanotifyWatch, AnotherUserHoldingSysAdminWatchesNoDrive) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    const testsupport::ChildResult child = testsupport::runInChild([] {
        if (!becomeTestUserWithSysAdmin()) _exit(kNoCapability);
        const bool refused = !platform::fanotifyAvailable() && !platform::FanotifyWatch::open("/", {}) &&
                             GetLastError() == ERROR_NOT_SUPPORTED;
        _exit(refused ? 0 : 1);
    });
    if (child.exitCode == kNoCapability) GTEST_SKIP() << "the test user could not keep CAP_SYS_ADMIN here";
    EXPECT_EQ(child.exitCode, 0) << "fanotify was used by a process that is not root\n" << child.err;
}

}  // namespace
