/*
 * Tests the SID text form, token queries, the permission changes made by grantEveryoneFullAccess,
 * and the privilege checks and guards, which act on the capabilities of the calling thread. Cases
 * that drop capabilities or must run as an unprivileged user run in a child process, and
 * last-error values are checked after calls to see how results and failures are reported.
 */
#include "shared/Security.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/process/Capabilities.h"
#include "platform/process/OsProfile.h"
#include "platform/process/Tokens.h"
#include "platform/registry/Registry.h"
#include "shared/Privileges.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

TEST(SidToString, WellKnownAndMalformedSids) {
    struct Case {
        std::vector<BYTE> sid;
        const char16_t* text;
    };
    const Case cases[] = {
        {{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, u"S-1-5-18"},  // local system
        {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, u"S-1-1-0"},    // everyone
        {{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0}, u"S-1-5-32-544"},
        {{1, 1, 0, 0, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}, u"S-1-16909060-4294967295"},
        {{1, 0, 0x12, 0x34, 0, 0, 0, 0xAB}, u"S-1-0x1234000000ab"},
        {{}, u""},
        {{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0}, u""},  // a sub-authority cut short
        {{2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, u""},
        {std::vector<BYTE>(8 + 4 * 16, 0), u""},  // revision 0
    };
    // Each malformed vector, the empty one included, gives an empty string rather than an
    // exception.
    for (const auto& c : cases) EXPECT_EQ(sidToString(c.sid), c.text) << CString(c.text);
    std::vector<BYTE> tooMany(8 + 4 * 16, 0);
    tooMany[0] = 1;
    tooMany[1] = 16;
    // tooMany has bytes enough for every sub-authority its header asks for and is still turned
    // down.
    EXPECT_EQ(sidToString(tooMany), u"");
}

TEST(SidToString, TokensCarryTheUnixUserSid) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // The token's user SID text must equal the one the registry uses for the current user.
    EXPECT_EQ(getTokenUserSidString(token), platform::registry::currentUserSid());
    CloseHandle(token);
    // After CloseHandle the token no longer resolves, and a handle value never issued gives an
    // empty string too.
    EXPECT_TRUE(getTokenUserSid(token).empty());
    EXPECT_EQ(getTokenUserSidString(reinterpret_cast<HANDLE>(0x4444)), u"");
}

class FullAccess : public ::testing::Test {
protected:
    mode_t modeOf(const char* relative) const {
        struct stat st {};
        lstat((tree / relative).c_str(), &st);
        // lstat reads a link itself, and the mask keeps the setuid, setgid and sticky bits along
        // with the permissions.
        return st.st_mode & 07777;
    }
    testsupport::TempTree tree;
};

TEST_F(FullAccess, OwnerOnlyOrTheStorageGroupButNeverTheWorld) {
    tree.write("plain/file");
    tree.write("storage/user/index_1.dat");
    fs::create_directories(tree / "plain/folder");
    chmod((tree / "storage").c_str(), 02775);
    // Root can give the storage a group of its own; entries then join it.
    const gid_t storageGroup = geteuid() == 0 && chown((tree / "storage").c_str(), -1, 4242) == 0 ? 4242 : getegid();
    struct Case {
        const char* path;
        mode_t before;
        mode_t after;
    };
    // Plain entries end owner-only; below the setgid storage folder, folders keep setgid with
    // group access and files get group access, while others lose everything.
    const Case cases[] = {
        {"plain/folder", 0777, 0700},
        {"plain/file", 0666, 0600},
        {"storage/user", 0755, 02770},
        {"storage/user/index_1.dat", 0644, 0660},  // its folder shares the group by now
    };
    for (const auto& c : cases) {
        chmod((tree / c.path).c_str(), c.before);
        // Setting an error first means success must be reported by clearing it to ERROR_SUCCESS.
        SetLastError(ERROR_INVALID_DATA);
        grantEveryoneFullAccess(tree.at(c.path));
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << c.path;
        EXPECT_EQ(modeOf(c.path), c.after) << c.path;
    }
    struct stat st {};
    ASSERT_EQ(stat((tree / "storage/user/index_1.dat").c_str(), &st), 0);
    // The file ends in the storage group: 4242 when root could chown storage, else the test's own
    // group.
    EXPECT_EQ(st.st_gid, storageGroup);
}

TEST_F(FullAccess, MissingPathsAndLinksChangeNothing) {
    grantEveryoneFullAccess(tree.at("missing"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(tree / "missing"));

    tree.write("outside");
    chmod((tree / "outside").c_str(), 0644);
    fs::create_symlink(tree / "outside", tree / "link");
    // A symlink is refused with ERROR_CANT_RESOLVE_FILENAME and its target keeps 0644, so the
    // change is not carried through the link.
    grantEveryoneFullAccess(tree.at("link"));
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(modeOf("outside"), 0644u);
}

// Privileges are capabilities of the calling thread.
class Privileges : public ::testing::Test {
protected:
    // Opening the folder is the test of read access; the handle is closed at once.
    static bool canList(const fs::path& folder) {
        DIR* dir = opendir(folder.c_str());
        if (dir) closedir(dir);
        return dir != nullptr;
    }
    testsupport::TempTree tree;
};

TEST_F(Privileges, TokensHoldOnlyTheProcessUsersCapabilities) {
    HANDLE process = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
    EXPECT_EQ(hasPrivilege(process, u"SeBackupPrivilege"), platform::privilegeHeld(u"SeBackupPrivilege"));
    EXPECT_FALSE(hasPrivilege(process, u"SeNoSuchPrivilege"));
    // An unknown privilege name gives false with ERROR_NO_SUCH_PRIVILEGE, and a closed token gives
    // false with ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
    CloseHandle(process);
    EXPECT_FALSE(hasPrivilege(process, u"SeBackupPrivilege"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Privileges, GuardRaisesAndDropsTheCapability) {
    if (!platform::privilegeHeld(u"SeBackupPrivilege") || !platform::privilegeHeld(u"SeRestorePrivilege"))
        GTEST_SKIP() << "the process does not hold CAP_DAC_READ_SEARCH, CAP_DAC_OVERRIDE and CAP_FOWNER";
    fs::create_directories(tree / "closed");
    chmod((tree / "closed").c_str(), 0);
    const fs::path closed = tree / "closed";
    // Runs in a child because it drops capabilities; fail writes to stdout so the parent can print
    // why through result.out.
    const auto result = testsupport::runInChild([&] {
        const auto fail = [](const char* what) {
            std::fputs(what, stdout);
            std::fflush(stdout);
            _exit(1);
        };
        // Held and in effect already (root): a guard leaves it in effect.
        if (!platform::adjustPrivilege(u"SeBackupPrivilege", true)) fail("cannot raise");
        { PrivilegeGuard guard(u"SeBackupPrivilege"); }
        if (!platform::privilegeEnabled(u"SeBackupPrivilege")) fail("a guard took away what was in effect");

        if (!platform::adjustPrivilege(u"SeBackupPrivilege", false) ||
            !platform::adjustPrivilege(u"SeRestorePrivilege", false))
            fail("cannot drop");
        // The folder has mode 0, so listing it works only with the backup privilege in effect.
        if (canList(closed)) fail("listed a closed folder without the privilege");
        {
            PrivilegeGuard guard(u"SeBackupPrivilege");
            if (!guard.enabled() || !platform::privilegeEnabled(u"SeBackupPrivilege")) fail("not raised");
            if (!canList(closed)) fail("cannot list with the privilege");
            if (platform::privilegeEnabled(u"SeRestorePrivilege")) fail("raised more than asked");
        }
        // Leaving the scope drops what the guard raised, since it was not in effect before.
        if (platform::privilegeEnabled(u"SeBackupPrivilege") || canList(closed)) fail("not dropped");
    });
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

TEST_F(Privileges, AnUnprivilegedUserMayNotHandleOthers) {
    if (const auto why = testsupport::testUserUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    const auto result = testsupport::runAsTestUser([] {
        PrivilegeGuard guard(u"SeBackupPrivilege");
        // Like a token adjustment: it goes through, but nothing was assigned.
        const bool asWindows = guard.enabled() && GetLastError() == ERROR_NOT_ALL_ASSIGNED;
        _exit(asWindows && !platform::privilegeEnabled(u"SeBackupPrivilege") && !mayHandleOtherUsers() ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(Privileges, MayHandleOtherUsersFollowsTheOsProfile) {
    if (!platform::privilegeHeld(u"SeBackupPrivilege") || !platform::privilegeHeld(u"SeRestorePrivilege") ||
        !platform::privilegeHeld(u"SeTcbPrivilege"))
        GTEST_SKIP() << "the process does not hold the capabilities of all three privileges";
    EXPECT_TRUE(mayHandleOtherUsers());
    // With all three privileges held, the result turns on the profile given: true for the first,
    // false for the second.
    platform::setOsProfile({5, 0, 2195, true});
    EXPECT_TRUE(mayHandleOtherUsers());
    platform::setOsProfile({4, 10, 2222, false});
    EXPECT_FALSE(mayHandleOtherUsers());
    // The profile is reset for later tests; the checks above are EXPECT, so a failure does not
    // skip this.
    platform::resetOsProfile();
}

}  // namespace
