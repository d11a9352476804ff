/*
 * Tests how the accounts registry key path is built, how that key is opened or created, and where
 * the mail folder is placed. The path table covers an identity with and without the root flag;
 * with the flag set, the identity is ignored, even when it is empty. The fixture adds one
 * simulated identity and keeps its non-root key path. Each open test then checks the current-user
 * registry directly, so the effects of OpenAccountsKey are seen apart from its return value. Fault
 * rules on RegCreateKeyExW show how a refused create is retried.
 */
#include <gtest/gtest.h>

#include "express/AccountLocations.h"
#include "platform/errors/Faults.h"
#include "support/ExpressTestTools.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using namespace OutlookX;
using platform::faults::Rule;
using platform::faults::ScopedFault;

using expresstest::c;

// True only when the key opens for reading under the current user; the handle is closed at once so
// the check leaves nothing open.
bool keyExists(const CString& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Writes a DWORD named probe; the returned code shows whether the handle allows writing.
LONG setValue(HKEY key) {
    const DWORD value = 1;
    return RegSetValueExW(key, u"probe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

TEST(AccountLocations, KeyPaths) {
    const struct {
        const char* identity;
        bool root;
        const char16_t* path;
    } cases[] = {
        {"{1D2E}", false, u"Identities\\{1D2E}\\Software\\Microsoft\\Internet Account Manager"},
        {"{1D2E}", true, u"Software\\Microsoft\\Internet Account Manager"},
        {"", true, u"Software\\Microsoft\\Internet Account Manager"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(GetAccountsKeyPath(c(test.identity), test.root), CString(test.path)) << test.identity << test.root;
}

class OpenAccountsKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        identity = c(sim.addIdentity("Alice"));
        path = GetAccountsKeyPath(identity, false);
    }

    testsupport::ExpressMailSim sim;
    CString identity;
    CString path;
};

TEST_F(OpenAccountsKeyTest, MissingKeyIsMadeOnlyWithCreate) {
    LONG error = -1;
    // With the create argument false, a missing key gives null and ERROR_FILE_NOT_FOUND, and no
    // key appears as a side effect.
    EXPECT_EQ(OpenAccountsKey(identity, false, false, true, &error), nullptr);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(keyExists(path));

    // With create true and the fourth argument false, the key is made and is writable, as the
    // successful setValue shows.
    HKEY made = OpenAccountsKey(identity, false, true, false, &error);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(error, ERROR_SUCCESS);
    EXPECT_EQ(setValue(made), ERROR_SUCCESS);
    RegCloseKey(made);
    EXPECT_TRUE(keyExists(path));

    // There now: opened without create, and only for reading when asked so.
    HKEY readOnly = OpenAccountsKey(identity, false, false, true);
    ASSERT_NE(readOnly, nullptr);
    // Access denied on the write shows that the fourth argument true gives a handle without write
    // access.
    EXPECT_EQ(setValue(readOnly), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);
}

TEST_F(OpenAccountsKeyTest, PlainCreateFollowsAFailedBackupCreate) {
    LONG error = -1;
    // The call counter is read first, so the check below counts only the creates made inside the
    // fault scope.
    const unsigned before = platform::faults::calls("RegCreateKeyExW");
    {
        // Once refuses only the first create; a key still comes back, and the count of 2 shows a
        // second create followed the refused one.
        ScopedFault fault("RegCreateKeyExW", Rule::once(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)));
        HKEY made = OpenAccountsKey(identity, false, true, false, &error);
        ASSERT_NE(made, nullptr);
        RegCloseKey(made);
    }
    EXPECT_EQ(error, ERROR_SUCCESS);
    EXPECT_EQ(platform::faults::calls("RegCreateKeyExW") - before, 2u);
    EXPECT_TRUE(keyExists(path));

    // Both refused: the second result, and nothing made.
    const CString root = GetAccountsKeyPath(identity, true);
    // Always refuses every create, so both attempts fail for the root path; the error is the
    // refusal and no key exists.
    ScopedFault fault("RegCreateKeyExW", Rule::always(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)));
    EXPECT_EQ(OpenAccountsKey(identity, true, true, false, &error), nullptr);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(keyExists(root));
}

// The folder is derived from XDG_DATA_HOME at each call, since the second value is picked up after
// the first.
TEST(AccountLocations, WindowsMailFolderFollowsTheDataFolder) {
    testsupport::TempTree tree;
    {
        testsupport::ScopedEnv data("XDG_DATA_HOME", (tree / "one").string());
        EXPECT_EQ(GetWindowsMailFolder(), c((tree / "one/brimvel/mailclient/Windows Mail").string()));
    }
    testsupport::ScopedEnv data("XDG_DATA_HOME", (tree / "two").string());
    EXPECT_EQ(GetWindowsMailFolder(), c((tree / "two/brimvel/mailclient/Windows Mail").string()));
}

}  // namespace
