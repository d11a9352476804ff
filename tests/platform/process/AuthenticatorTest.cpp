#include "platform/process/Authenticator.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/errors/LastError.h"
#include "support/ChildProcess.h"

namespace {

// The system's own check: nobody knows the test user's password, so only a
// refusal can be shown.
TEST(PamAuthenticator, RefusesAWrongPassword) {
    if (const auto why = testsupport::testUserUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    const char* user = std::getenv("BRIMVEL_TEST_USER");
    const CString name = CString::fromUtf8(user && *user ? user : "brimveltest");
    const DWORD verdict = platform::authenticator()->verify(name, u"surely not the password");
    EXPECT_TRUE(verdict == ERROR_INVALID_PASSWORD || verdict == ERROR_LOGON_FAILURE) << verdict;
}

}  // namespace
