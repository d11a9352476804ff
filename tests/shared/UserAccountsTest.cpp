/*
 * Exercises switching the active user account: password checks through an injected authenticator,
 * per-user folders, per-user registry hives and tokens. It also covers the listing of local
 * accounts and the current user name. The UserSwitch fixture points HOME and the XDG folders of
 * the process user into a temporary tree and installs a fake account source whose homes live in
 * that tree. It also records every password check. Tests switch with switchToUser and then read
 * folders, registry keys and tokens, and TearDown switches back to the logon user before removing
 * the fakes.
 */
#include "shared/UserAccounts.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/process/Tokens.h"
#include "platform/registry/Registry.h"
#include "shared/Security.h"
#include "shared/SpecialFolders.h"
#include "shared/TempFiles.h"
#include "support/ChildProcess.h"
#include "support/TestAccounts.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using platform::Account;

// alice's uid; sidOf turns it into the SID string that the registry and tokens report.
constexpr uint32_t kAliceUid = 2001;

// The process user in a home of its own, and fixture accounts with homes in
// the same temporary tree. Every test ends back at the logon user.
class UserSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the process user and alice get user-dirs.dirs files. Bob's home has none, so his
        // folders take default names, and "gone", the home of homeless, is never created.
        tree.write("self/home/.keep");
        tree.write("self/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        tree.write("alice/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
        tree.write("bob/.keep");
        for (const auto& [name, folder] : {std::pair{"HOME", "self/home"},
                                           {"XDG_CONFIG_HOME", "self/config"},
                                           {"XDG_CACHE_HOME", "self/cache"},
                                           {"XDG_DATA_HOME", "self/data"}})
            env.push_back(std::make_unique<testsupport::ScopedEnv>(name, (tree / folder).string()));
        // Makes a name that differs from the logon name only in letter case: uppercase it, or
        // lowercase it if uppercasing changed nothing, as for an already uppercase name.
        logonInOtherCase = logonUserName();
        logonInOtherCase.MakeUpper();
        if (logonInOtherCase == logonUserName()) logonInOtherCase.MakeLower();
        checker->setPassword(u"alice", u"alice-pw");
        checker->setPassword(u"bob", u"bob-pw");
        checker->setPassword(u"homeless", u"homeless-pw");
        checker->setPassword(logonInOtherCase, u"other-case-pw");
        // Replaces the system's accounts. homeless points at a missing folder, and the other-case
        // account shares bob's home.
        platform::setAccountSource(std::make_shared<TestAccountSource>(std::vector<Account>{
            {u"alice", kAliceUid, 2001, tree.at("alice"), u"/bin/bash"},
            {u"bob", 2002, 2002, tree.at("bob"), u"/bin/bash"},
            {u"homeless", 2003, 2003, tree.at("gone"), u"/bin/bash"},
            {logonInOtherCase, 2004, 2004, tree.at("bob"), u"/bin/bash"},
        }));
        // The authenticator is shared with the platform, so the test reads through `checker` every
        // check the platform performed.
        platform::setAuthenticator(checker);
    }

    void TearDown() override {
        // Returning to the logon user takes no password check, so an empty password ends whatever
        // switch the test made.
        switchToUser(logonUserName(), u"");
        platform::setAccountSource(nullptr);
        platform::setAuthenticator(nullptr);
        // Destroying the ScopedEnv objects restores HOME and the XDG variables.
        env.clear();
    }

    // For uid 2001 this gives "S-1-22-1-2001".
    CString sidOf(uint32_t uid) const { return FormatString(u"S-1-22-1-%u", uid); }

    testsupport::TempTree tree;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
    std::shared_ptr<TestAuthenticator> checker = std::make_shared<TestAuthenticator>();
    CString logonInOtherCase;
};

TEST_F(UserSwitch, StartsAsTheProcessUser) {
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    // The logon name is the passwd name of the effective uid. Without a switch, the active user is
    // that same name.
    EXPECT_EQ(logonUserName(), CString::fromUtf8(pw->pw_name));
    EXPECT_EQ(CSystem::GetCurrentUserName(), logonUserName());
    EXPECT_EQ(activeUserName(), logonUserName());
    EXPECT_FALSE(isSwitchedUser());
    EXPECT_EQ(getSwitchedUserTempPath(), u"");
}

TEST_F(UserSwitch, AnotherUsersDocumentsFollowWhileTemporaryFolderAndAppDataStayOurs) {
    // Taken before the switch, to show that the temporary folder does not move with it.
    const CString temp = getTempFolder();
    ASSERT_TRUE(switchToUser(u"alice", u"alice-pw"));
    ASSERT_EQ(checker->checks().size(), 1u);
    EXPECT_EQ(checker->checks()[0].user, u"alice");
    EXPECT_TRUE(isSwitchedUser());
    EXPECT_EQ(activeUserName(), u"alice");
    // Documents comes from alice's user-dirs.dirs (Papiere), while Desktop has no entry there and
    // takes the default name in her home. AppData stays under the process user's XDG_DATA_HOME.
    EXPECT_EQ(getMyDocumentsPath(), tree.at("alice/Papiere"));
    EXPECT_EQ(getDesktopPath(), tree.at("alice/Desktop"));
    EXPECT_EQ(getTempFolder(), temp);
    EXPECT_EQ(getSwitchedUserTempPath(), temp);
    EXPECT_EQ(getAppDataPath(), tree.at("self/data"));

    // HKEY_USERS\<SID> of the switched-to user is that user's own hive.
    HKEY key = nullptr;
    // Creating a key under alice's SID writes her hive into her home under
    // .config/brimvel/registry. Bob was never switched to, so his SID has no hive under
    // HKEY_USERS.
    ASSERT_EQ(RegCreateKeyExW(HKEY_USERS, (sidOf(kAliceUid) + u"\\Software\\Probe").GetString(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(fs::exists(tree / "alice/.config/brimvel/registry/user.hive"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, sidOf(2002).GetString(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(UserSwitch, TheLogonUserNeedsNoPasswordAndEndsASwitch) {
    // Switching to the logon user skips the authenticator, so even a wrong password succeeds and
    // no check is recorded.
    ASSERT_TRUE(switchToUser(logonUserName(), u"anything"));
    EXPECT_TRUE(checker->checks().empty());

    ASSERT_TRUE(switchToUser(u"alice", u"alice-pw"));
    ASSERT_TRUE(switchToUser(logonUserName(), u""));
    EXPECT_EQ(checker->checks().size(), 1u);
    EXPECT_FALSE(isSwitchedUser());
    EXPECT_EQ(getSwitchedUserTempPath(), u"");
    EXPECT_EQ(getMyDocumentsPath(), tree.at("self/home/Docs"));
    HKEY key = nullptr;
    // Ending the switch also removes alice's hive from HKEY_USERS.
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, sidOf(kAliceUid).GetString(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(UserSwitch, AFailedSwitchKeepsThePreviousOneWhole) {
    struct Case {
        const char16_t* user;
        const char16_t* password;
        DWORD error;
        size_t checks;  // password checks the attempt made
    };
    // An unknown name fails before any check (0 checks) and a wrong password fails after one
    // check. A missing home fails only after the password has passed.
    const Case cases[] = {
        {u"bob", u"wrong", ERROR_INVALID_PASSWORD, 1},
        {u"nobody-here", u"x", ERROR_LOGON_FAILURE, 0},
        {u"homeless", u"homeless-pw", ERROR_PATH_NOT_FOUND, 1},  // right password, but no home to switch to
    };
    ASSERT_TRUE(switchToUser(u"alice", u"alice-pw"));
    const CString temp = getSwitchedUserTempPath();
    for (const auto& c : cases) {
        // Counts only this attempt's checks, since the switch to alice already recorded one.
        const size_t before = checker->checks().size();
        EXPECT_FALSE(switchToUser(c.user, c.password)) << CString(c.user);
        EXPECT_EQ(GetLastError(), c.error) << CString(c.user);
        EXPECT_EQ(checker->checks().size() - before, c.checks) << CString(c.user);
        EXPECT_EQ(activeUserName(), u"alice") << CString(c.user);
        EXPECT_EQ(getMyDocumentsPath(), tree.at("alice/Papiere")) << CString(c.user);
        EXPECT_EQ(getSwitchedUserTempPath(), temp) << CString(c.user);
        HKEY key = nullptr;
        // alice's hive root still opens, so the failed switch left her hive in place.
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_USERS, sidOf(kAliceUid).GetString(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_SUCCESS)
            << CString(c.user);
        RegCloseKey(key);
    }
}

TEST_F(UserSwitch, TheLogonNameInAnotherCaseIsAnotherAccountButNotASwitch) {
    // switchToUser compares exactly, so the password is checked; isSwitchedUser folds A-Z.
    ASSERT_TRUE(switchToUser(logonInOtherCase, u"other-case-pw"));
    EXPECT_EQ(checker->checks().size(), 1u);
    EXPECT_EQ(activeUserName(), logonInOtherCase);
    EXPECT_FALSE(isSwitchedUser());
    // The other-case account shares bob's home, which has no user-dirs.dirs, so it gets the
    // default Documents folder.
    EXPECT_EQ(getMyDocumentsPath(), tree.at("bob/Documents"));
}

TEST_F(UserSwitch, ThePasswordReachesTheCheckWithoutCopies) {
    const CString password(u"alice-pw");
    ASSERT_TRUE(switchToUser(u"alice", password));
    // The validation adds a second check, so the first entry is the one made by the switch.
    ASSERT_TRUE(validateUserPassword(u".", u"bob", u"bob-pw", nullptr));
    const auto checks = checker->checks();
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].passwordData, password.GetString());
}

TEST_F(UserSwitch, ValidationTakesOnlyTheLocalDomainAndGivesATokenOnRequest) {
    HANDLE token = nullptr;
    ASSERT_TRUE(validateUserPassword(u".", u"alice", u"alice-pw", &token));
    // A requested token belongs to alice's uid, and the caller closes it.
    EXPECT_EQ(getTokenUserSidString(token), sidOf(kAliceUid));
    EXPECT_TRUE(CloseHandle(token));
    // Only "." is accepted as the domain. Any other domain fails with ERROR_LOGON_FAILURE even
    // with the right password, and an empty password fails with ERROR_INVALID_PASSWORD.
    EXPECT_FALSE(validateUserPassword(u"WORKGROUP", u"alice", u"alice-pw", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_LOGON_FAILURE);
    EXPECT_FALSE(validateUserPassword(u".", u"alice", u"", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PASSWORD);
}

TEST_F(UserSwitch, WithoutRootOnlyTheOwnPasswordCanBeChecked) {
    if (const auto why = testsupport::testUserUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    // The child exits 0 only if validation was refused with ERROR_PRIVILEGE_NOT_HELD and the
    // authenticator saw no check.
    const auto result = testsupport::runAsTestUser([&] {
        const bool accepted = validateUserPassword(u".", u"alice", u"alice-pw", nullptr);
        _exit(!accepted && GetLastError() == ERROR_PRIVILEGE_NOT_HELD && checker->checks().empty() ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(UserSwitch, TokensOfTheActiveAccount) {
    // Before any switch, the duplicate carries the process user's SID, the same one the registry
    // treats as the current user.
    HANDLE own = duplicateActiveToken();
    ASSERT_NE(own, INVALID_HANDLE_VALUE);
    EXPECT_EQ(getTokenUserSidString(own), platform::registry::currentUserSid());
    CloseHandle(own);

    ASSERT_TRUE(switchToUser(u"alice", u"alice-pw"));
    HANDLE theirs = duplicateActiveToken();
    ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
    EXPECT_EQ(getTokenUserSidString(theirs), sidOf(kAliceUid));
    // The caller's duplicate outlives the switch it came from.
    ASSERT_TRUE(switchToUser(logonUserName(), u""));
    // The duplicate still reports alice's SID after her switch has ended, so it belongs to the
    // caller, who must close it.
    EXPECT_EQ(getTokenUserSidString(theirs), sidOf(kAliceUid));
    EXPECT_TRUE(CloseHandle(theirs));
}

TEST_F(UserSwitch, ImpersonationRestoresTheActiveContextProcessWide) {
    EXPECT_TRUE(impersonateSwitchedUser());  // nothing to do without a switch
    EXPECT_EQ(getMyDocumentsPath(), tree.at("self/home/Docs"));
    ASSERT_TRUE(switchToUser(u"alice", u"alice-pw"));
    // Dropping every thread's token sends folder lookups back to the logon user while the switch
    // stays active. impersonateSwitchedUser then restores alice's context.
    ASSERT_TRUE(setThreadTokenAll(nullptr));
    EXPECT_EQ(getMyDocumentsPath(), tree.at("self/home/Docs"));
    EXPECT_TRUE(impersonateSwitchedUser());
    EXPECT_EQ(getMyDocumentsPath(), tree.at("alice/Papiere"));
    // A handle value that names no token fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(setThreadTokenAll(reinterpret_cast<HANDLE>(0x7777)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(LocalAccounts, OnlyPeopleWithALoginShell) {
    // zoe and anna are kept. Dropped are nologin, /bin/false, an empty shell and a shell outside
    // the accepted list, plus daemon-ish. Its bash shell matches zoe's, so only its uid of 999,
    // against anna's 1000, sets it apart.
    platform::setAccountSource(std::make_shared<TestAccountSource>(std::vector<Account>{
        {u"zoe", 1005, 1005, u"/home/zoe", u"/bin/bash"},
        {u"daemon-ish", 999, 999, u"/var/lib/x", u"/bin/bash"},
        {u"service", 1001, 1001, u"/srv", u"/usr/sbin/nologin"},
        {u"anna", 1000, 1000, u"/home/anna", u"/bin/sh"},
        {u"locked-out", 1002, 1002, u"/home/l", u"/bin/false"},
        {u"no-shell", 1003, 1003, u"/home/n", u""},
        {u"odd-shell", 1004, 1004, u"/home/o", u"/opt/not-a-listed-shell"},
    }));
    initUserAccounts();
    // The source is removed right after initialization, so localAccounts has to answer from what
    // initUserAccounts stored.
    platform::setAccountSource(nullptr);
    EXPECT_EQ(localAccounts(), (std::set<CString>{u"anna", u"zoe"}));
}

TEST(CurrentUserName, AnUidWithoutANameThrowsTheSystemText) {
    // Only root can setuid to an uid with no passwd entry. The child exits 3 if setuid fails, 1 if
    // no exception comes, and 0 after printing the exception text.
    if (geteuid() != 0) GTEST_SKIP() << "taking an uid without a name needs root";
    const auto result = testsupport::runInChild([] {
        if (setuid(54321) != 0) _exit(3);
        try {
            CSystem::GetCurrentUserName();
        } catch (const std::exception& e) {
            std::fputs(e.what(), stdout);
            std::fflush(stdout);
            _exit(0);
        }
        _exit(1);
    });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The message carries the system's own error text and ends in CRLF.
    EXPECT_EQ(result.out,
              "[ CSystem::GetCurrentUserName ] can't retrieve current user name, reason is: No mapping between "
              "account names and security IDs was done.\r\n");
}

}  // namespace
