// Registering the extension into temporary folders standing for the file
// manager's extension folder and the icon theme.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "FileTree.h"
#include "platform/errors/LastError.h"
#include "platform/shell/ShellNotifier.h"
#include "shellext/Registration.h"
#include "support/ChildProcess.h"
#include "support/ScopedOsProfile.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using shellext::RegistrationPlaces;

// Records every changeNotify call as an (event, flags) pair, in call order; SetUp installs it as
// the process-wide notifier so notified() can inspect what registration told the shell.
class RecordingNotifier final : public platform::ShellNotifier {
public:
    void changeNotify(LONG eventId, UINT flags, intptr_t, intptr_t) override { events.push_back({eventId, flags}); }
    std::vector<std::pair<LONG, UINT>> events;
};

using shellexttest::bytesOf;
using shellexttest::contentsOf;

// Paths relative to the theme folder after a full registration: two emblem names, each in both
// sizes, in the order contentsOf is compared against.
const std::vector<std::string> kAllEmblems{
    "16x16/emblems/emblem-brimvel-changed.png", "16x16/emblems/emblem-brimvel-stored.png",
    "32x32/emblems/emblem-brimvel-changed.png", "32x32/emblems/emblem-brimvel-stored.png"};

class Registration : public ::testing::Test {
protected:
    // Builds a module folder holding the adapter and every emblem image, plus empty extension and
    // theme folders; places_ then points registration at these instead of the real system folders.
    void SetUp() override {
        // The three fields are the module, extension and theme folders; the icon cache tool is set
        // separately once the script exists.
        places_ = {(tree_ / "module").string(), (tree_ / "extensions").string(), (tree_ / "theme").string()};
        tree_.write(std::string("module/") + shellext::kAdapterFileName, "adapter");
        for (const char* name : shellext::kEmblemNames)
            for (int size : shellext::kEmblemSizes)
                tree_.write("module/emblems/" + sizes(size) + "/" + name + ".png", std::string(name) + sizes(size));
        fs::create_directories(tree_ / "extensions");
        fs::create_directories(tree_ / "theme");
        // The file manager of any user must be able to follow the link.
        fs::permissions(tree_.root(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
        // The icon cache tool of the test's own records how it was run.
        tree_.write("bin/gtk-update-icon-cache",
                    "#!/bin/sh\necho \"$*\" >> '" + (tree_ / "icon-cache-runs").string() + "'\n");
        // owner_all makes the script runnable; the bits for others let a registration running as
        // another user start it too.
        fs::permissions(tree_ / "bin/gtk-update-icon-cache",
                        fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
        places_.iconCacheTool = (tree_ / "bin/gtk-update-icon-cache").string();
        // The notifier is global, so TearDown must clear it or a later call would reach a
        // destroyed fixture member.
        platform::setShellNotifier(&notifier_);
    }
    void TearDown() override { platform::setShellNotifier(nullptr); }

    // Folder name for a size, e.g. 16 gives "16x16".
    static std::string sizes(int size) { return std::to_string(size) + "x" + std::to_string(size); }
    fs::path link() const { return tree_ / "extensions" / shellext::kAdapterFileName; }
    // Only the last event counts: it must be SHCNE_ASSOCCHANGED with SHCNF_IDLIST, and earlier
    // events are ignored.
    bool notified() const {
        return !notifier_.events.empty() &&
               notifier_.events.back() == std::make_pair(SHCNE_ASSOCCHANGED, static_cast<UINT>(SHCNF_IDLIST));
    }

    // Each run of the icon cache tool, with its arguments.
    std::vector<std::string> iconCacheRuns() const {
        // Before the tool has run the file does not exist, the stream fails and the result is
        // empty, which the refusal tests rely on.
        std::ifstream in(tree_ / "icon-cache-runs");
        std::vector<std::string> runs;
        for (std::string line; std::getline(in, line);) runs.push_back(line);
        return runs;
    }

    testsupport::TempTree tree_;
    RegistrationPlaces places_;
    RecordingNotifier notifier_;
};

TEST_F(Registration, LinksTheAdapterAndInstallsTheEmblems) {
    ASSERT_EQ(shellext::RegisterServer(places_), S_OK);
    ASSERT_TRUE(fs::is_symlink(link()));
    // The link target is the adapter's absolute path inside the module folder.
    EXPECT_EQ(fs::read_symlink(link()), tree_ / "module" / shellext::kAdapterFileName);
    EXPECT_EQ(contentsOf(tree_ / "theme"), kAllEmblems);
    // The contents prove the 32x32 source was copied to the 32x32 destination rather than another
    // size.
    EXPECT_EQ(bytesOf(tree_ / "theme/32x32/emblems/emblem-brimvel-stored.png"), "emblem-brimvel-stored32x32");
    EXPECT_TRUE(notified());
    // Registering again replaces our own link.
    EXPECT_EQ(shellext::RegisterServer(places_), S_OK);
    EXPECT_TRUE(fs::is_symlink(link()));
}

// Without the right to write the extension folder (a user who is not root)
// nothing at all is written, and the shell still hears of it.
TEST_F(Registration, AnExtensionFolderThatCannotBeWrittenIsRefusedBeforeAnythingIsWritten) {
    // Runs in a child process; _exit leaves without destructors or atexit handlers, so the child
    // does not clean up the fixture the parent still uses, and the exit code carries the result
    // back.
    const auto registerUnprivileged = [&] {
        const HRESULT result = shellext::RegisterServer(places_);
        if (result != E_ACCESSDENIED) std::fprintf(stderr, "result 0x%08X\n", static_cast<unsigned>(result));
        _exit(result == E_ACCESSDENIED && notified() ? 0 : 1);
    };
    ::chmod((tree_ / "extensions").c_str(), 0555);
    // As root the chmod would not stop writing, so the registration runs as a separate test user,
    // and the test is skipped when there is none.
    if (::geteuid() == 0) {
        const std::string reason = testsupport::testUserUnavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        // The test user may write the theme, so an empty theme afterwards shows the refusal came
        // before any copying, not from lacking rights there.
        testsupport::giveToTestUser(tree_ / "theme");
        fs::permissions(tree_.root(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
        const testsupport::ChildResult child = testsupport::runAsTestUser(registerUnprivileged);
        EXPECT_EQ(child.exitCode, 0) << child.err;
    } else {
        const testsupport::ChildResult child = testsupport::runInChild(registerUnprivileged);
        EXPECT_EQ(child.exitCode, 0) << child.err;
    }
    // Checked in the parent after the child has ended.
    EXPECT_TRUE(contentsOf(tree_ / "extensions").empty());
    EXPECT_TRUE(contentsOf(tree_ / "theme").empty());
}

// Files copied into the theme's existing folders leave its time stamp alone:
// without a new cache GTK would never find the emblems.
TEST_F(Registration, RegisteringAndUnregisteringMakeTheIconCacheAnew) {
    // The script echoes "$*", so the arguments arrive as one line joined by spaces.
    const std::string run = "--quiet --ignore-theme-index --force " + places_.iconTheme;
    ASSERT_EQ(shellext::RegisterServer(places_), S_OK);
    EXPECT_EQ(iconCacheRuns(), std::vector<std::string>{run});
    ASSERT_EQ(shellext::UnregisterServer(places_), S_OK);
    EXPECT_EQ(iconCacheRuns(), (std::vector<std::string>{run, run}));
}

// A library under a private home folder would give a link the file manager
// of the logged-in user cannot follow, and it would say nothing.
TEST_F(Registration, AnAdapterOtherUsersCannotReadIsRefused) {
    // Each case removes a single permission bit from one place on the path to the adapter.
    const struct {
        const char* name;
        fs::path path;
        fs::perms taken;
    } cases[] = {
        {"a private folder above it", tree_.root(), fs::perms::others_exec},
        {"a folder others cannot list", tree_ / "module", fs::perms::others_read},
        {"a folder others cannot enter", tree_ / "module", fs::perms::others_exec},
        {"the adapter itself", tree_ / "module" / shellext::kAdapterFileName, fs::perms::others_read},
    };
    // Restores every bit any case removes, so each case starts from a fully open path with only
    // its own bit taken.
    const auto openToAll = [&] {
        fs::permissions(tree_ / "module", fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(tree_ / "module" / shellext::kAdapterFileName, fs::perms::others_read, fs::perm_options::add);
        fs::permissions(tree_.root(), fs::perms::others_exec, fs::perm_options::add);
    };
    for (const auto& c : cases) {
        openToAll();
        fs::permissions(c.path, c.taken, fs::perm_options::remove);
        EXPECT_EQ(shellext::RegisterServer(places_), E_ACCESSDENIED) << c.name;
        // symlink_status makes a dangling link count as existing too.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link()))) << c.name;
        EXPECT_TRUE(contentsOf(tree_ / "theme").empty()) << c.name;
    }
    // No refused case reached the icon cache tool.
    EXPECT_TRUE(iconCacheRuns().empty());
    openToAll();
    // Succeeding once everything is open again shows the refusals came from the permissions alone.
    EXPECT_EQ(shellext::RegisterServer(places_), S_OK) << "open to all again";
}

// What the theme receives every user can read: run as root, an emblem that
// is a link, here to a file only root may read, is refused before anything
// is written.
TEST_F(Registration, AsRootALinkedEmblemIsRefusedAndItsTargetNotCopied) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a registration as root refuses linked emblems";
    tree_.write("secret", "only root may read this");
    fs::permissions(tree_ / "secret", fs::perms(0600));
    const fs::path emblem = tree_ / "module/emblems/32x32/emblem-brimvel-changed.png";
    // The emblem is replaced by a link to the root-only file, keeping its name so the registration
    // still looks for it.
    fs::remove(emblem);
    fs::create_symlink(tree_ / "secret", emblem);
    EXPECT_EQ(shellext::RegisterServer(places_), E_ACCESSDENIED);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
    EXPECT_TRUE(contentsOf(tree_ / "theme").empty());
    EXPECT_TRUE(iconCacheRuns().empty());
}

TEST_F(Registration, AMissingExtensionFolderIsRefusedAndNotCreated) {
    // Without the extension folder the registration must refuse rather than create it.
    fs::remove(tree_ / "extensions");
    EXPECT_EQ(shellext::RegisterServer(places_), E_ACCESSDENIED);
    EXPECT_FALSE(fs::exists(tree_ / "extensions"));
    EXPECT_TRUE(contentsOf(tree_ / "theme").empty());
    // Even the refusal ends with the shell being notified.
    EXPECT_TRUE(notified());
    // The 9x family asks for no approval: the link itself fails.
    testsupport::ScopedOsProfile profile({4, 10, 2222, false});
    EXPECT_EQ(shellext::RegisterServer(places_), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registration, ASystemBeforeVersionFiveGetsNoEmblemsAndLosesOurs) {
    ASSERT_EQ(shellext::RegisterServer(places_), S_OK);
    // Overwrites one installed emblem with contents that are not the module's.
    tree_.write("theme/16x16/emblems/emblem-brimvel-changed.png", "someone else's");
    testsupport::ScopedOsProfile profile({4, 0, 1381, true});
    EXPECT_EQ(shellext::RegisterServer(places_), S_OK);
    EXPECT_TRUE(fs::is_symlink(link()));
    // Only the overwritten file survives: the older profile removed the emblems that were ours,
    // while the link stays.
    EXPECT_EQ(contentsOf(tree_ / "theme"), std::vector<std::string>{"16x16/emblems/emblem-brimvel-changed.png"});
}

TEST_F(Registration, WithoutTheAdapterBesideTheLibraryNothingIsLinked) {
    fs::remove(tree_ / "module" / shellext::kAdapterFileName);
    // The adapter is missing from the module folder, so there is nothing to link.
    EXPECT_EQ(shellext::RegisterServer(places_), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
}

TEST_F(Registration, AForeignFileWhereTheLinkGoesIsKept) {
    // A regular file sits where the link would go.
    tree_.write(std::string("extensions/") + shellext::kAdapterFileName, "foreign");
    EXPECT_EQ(shellext::RegisterServer(places_), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    EXPECT_EQ(bytesOf(link()), "foreign");
    // Unregistering succeeds but leaves the foreign file untouched.
    EXPECT_EQ(shellext::UnregisterServer(places_), S_OK);
    EXPECT_EQ(bytesOf(link()), "foreign");
}

TEST_F(Registration, UnregisteringRemovesOnlyWhatIsOurs) {
    ASSERT_EQ(shellext::RegisterServer(places_), S_OK);
    tree_.write("theme/32x32/emblems/emblem-brimvel-stored.png", "someone else's");
    // Cleared so notified() reflects only the unregistration below.
    notifier_.events.clear();
    EXPECT_EQ(shellext::UnregisterServer(places_), S_OK);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
    EXPECT_EQ(contentsOf(tree_ / "theme"), std::vector<std::string>{"32x32/emblems/emblem-brimvel-stored.png"});
    EXPECT_TRUE(notified());

    // A link of the same name pointing elsewhere is not ours.
    tree_.write("elsewhere/" + std::string(shellext::kAdapterFileName), "other");
    // Same name, different target: unregistering must keep it.
    fs::create_symlink(tree_ / "elsewhere" / shellext::kAdapterFileName, link());
    EXPECT_EQ(shellext::UnregisterServer(places_), S_OK);
    EXPECT_TRUE(fs::is_symlink(link()));
}

}  // namespace
