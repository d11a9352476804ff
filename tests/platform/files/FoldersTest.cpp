/*
 * Tests the per-user folder helpers. It checks where the config, cache, data, state and runtime
 * roots resolve from the XDG variables and HOME. It checks that ensurePrivateFolder creates or
 * narrows a folder to owner-only, and refuses links, files and other users' folders. It checks
 * that narrowFolder strips group and other bits below the data folder. Each test works in a fresh
 * TempTree, and the environment is changed either in a child process or for XDG_DATA_HOME through
 * ScopedEnv.
 */
#include "platform/files/Folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/errors/LastError.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::folders;

class Folders : public ::testing::Test {
protected:
    CString at(const char* name) const { return dir_.at(name); }
    testsupport::TempTree dir_;
    // Bound after dir_ is built, since members are initialized in declaration order; declared
    // above dir_, it would refer to a tree not yet made.
    const fs::path& root_ = dir_.root();
};

TEST_F(Folders, RootsFollowXdgVariablesAndHome) {
    // Runs in a child because setenv and unsetenv change the whole process; gtest checks cannot
    // report from there, so the outcome travels back as the exit code.
    const auto result = testsupport::runInChild([] {
        setenv("HOME", "/home/someone/", 1);
        unsetenv("XDG_CONFIG_HOME");
        setenv("XDG_CACHE_HOME", "/c", 1);
        // A relative value is passed over, so data falls back to HOME/.local/share, just as the
        // unset config and state variables fall back below HOME.
        setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
        unsetenv("XDG_STATE_HOME");
        setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
        const bool ok = appConfig() == u"/home/someone/.config/brimvel" && appCache() == u"/c/brimvel" &&
                        appData() == u"/home/someone/.local/share/brimvel" &&
                        appState() == u"/home/someone/.local/state/brimvel" && runtime() == u"/run/user/77/brimvel";
        unsetenv("XDG_RUNTIME_DIR");
        // With no XDG_RUNTIME_DIR the runtime folder is named after the effective user id, e.g.
        // euid 1000 gives /tmp/brimvel-1000.
        const bool fallback = runtime() == FormatString(u"/tmp/brimvel-%u", static_cast<uint32_t>(geteuid()));
        _exit(ok && fallback ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(executableFolder().IsEmpty());
}

TEST_F(Folders, PrivateFolderIsCreatedAndNarrowed) {
    const CString nested = at("a/b/c");
    ASSERT_TRUE(ensurePrivateFolder(nested));
    struct stat st {};
    ASSERT_EQ(stat(nested.toUtf8().c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits of st_mode, leaving 0700 for a folder only its
    // owner can use.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directory(root_ / "open");
    // perms::all is 0777, so the folder starts open to everyone and must be narrowed, not just
    // found.
    fs::permissions(root_ / "open", fs::perms::all);
    ASSERT_TRUE(ensurePrivateFolder(at("open")));
    EXPECT_EQ(fs::status(root_ / "open").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Folders, LinksAndFilesAreRefused) {
    fs::create_directory(root_ / "target");
    fs::create_directory_symlink(root_ / "target", root_ / "link");
    EXPECT_FALSE(ensurePrivateFolder(at("link")));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    std::ofstream(root_ / "file") << "x";
    EXPECT_FALSE(ensurePrivateFolder(at("file")));
    // A path that goes through a regular file cannot exist, hence ERROR_PATH_NOT_FOUND rather than
    // the access error a link gives.
    EXPECT_FALSE(ensurePrivateFolder(at("file/below")));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Folders, ADataFolderMovedBehindALinkIsFollowedAndMadePrivate) {
    fs::create_directories(root_ / "elsewhere/brimvel");
    fs::permissions(root_ / "elsewhere/brimvel", fs::perms(0755));
    fs::create_directories(root_ / "share");
    fs::create_directory_symlink(root_ / "elsewhere/brimvel", root_ / "share/brimvel");
    // Points the data root at share, so the data folder share/brimvel is the link to
    // elsewhere/brimvel.
    const testsupport::ScopedEnv data("XDG_DATA_HOME", (root_ / "share").string());
    // Unlike ensurePrivateFolder on a link, the data folder's link is followed: the 0755 target
    // and the new Logs below it both end at owner_all, 0700.
    ASSERT_TRUE(ensurePrivateDataFolder(u"Logs"));
    for (const char* folder : {"elsewhere/brimvel", "elsewhere/brimvel/Logs"})
        EXPECT_EQ(fs::status(root_ / folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
}

// lstat reports a link's own mode, not its target's; 07777 keeps setuid, setgid and sticky bits so
// a stray one fails the check; a missing path gives 0.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Reports and cached icons an earlier version left readable, and folders it
// left open, are the user's alone afterwards; the owner's own bits stay. A
// link is not followed: the file outside it keeps its mode.
TEST_F(Folders, NarrowingTheDataFolderLeavesEveryFileAndFolderBelowItToTheUser) {
    const testsupport::ScopedEnv data("XDG_DATA_HOME", (root_ / "share").string());
    // With no data folder yet, narrowing succeeds and has nothing to do.
    EXPECT_TRUE(narrowFolder(appData()));
    EXPECT_FALSE(fs::exists(root_ / "share/brimvel")) << "no data folder is made";

    const fs::path folder = root_ / "share/brimvel";
    // Each after value is before with the group and other bits cleared, e.g. 0755 becomes 0700 and
    // 0404 becomes 0400; owner bits are never added.
    const struct {
        const char* name;
        unsigned before;
        unsigned after;
    } entries[] = {
        {"Logs/log0.html", 0644, 0600}, {"Logs/general.xml", 0640, 0600}, {"Icons/0123456789ABCDEF.i", 0644, 0600},
        {"Icons/deep/x.i", 0666, 0600}, {"Logs/run.sh", 0755, 0700},      {"Logs/log1.html", 0600, 0600},
        {"Logs/odd", 0404, 0400},
    };
    for (const auto& entry : entries) {
        fs::create_directories((folder / entry.name).parent_path());
        std::ofstream(folder / entry.name) << "x";
        // replace sets the mode exactly, whatever the umask gave the new file.
        fs::permissions(folder / entry.name, fs::perms(entry.before), fs::perm_options::replace);
    }
    std::ofstream(root_ / "outside.html") << "x";
    fs::permissions(root_ / "outside.html", fs::perms(0644), fs::perm_options::replace);
    fs::create_symlink(root_ / "outside.html", folder / "Logs/link.html");
    // The empty name stands for the data folder itself.
    for (const char* name : {"", "Logs", "Icons", "Icons/deep"})
        fs::permissions(folder / name, fs::perms(0755), fs::perm_options::replace);

    EXPECT_TRUE(narrowFolder(appData()));
    for (const auto& entry : entries) EXPECT_EQ(modeOf(folder / entry.name), entry.after) << entry.name;
    for (const char* name : {"", "Logs", "Icons", "Icons/deep"}) EXPECT_EQ(modeOf(folder / name), 0700u) << name;
    EXPECT_EQ(modeOf(root_ / "outside.html"), 0644u);
}

TEST_F(Folders, SomeoneElsesFolderIsRefused) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    // Opened to everyone, so only ownership, not missing permission bits, can make the test user's
    // call fail.
    fs::permissions(root_, fs::perms::all);
    const auto result = testsupport::runAsTestUser([&] {
        // The folder exists and belongs to root: the test user must not use it.
        _exit(!ensurePrivateFolder(CString::fromUtf8(root_.string())) && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
