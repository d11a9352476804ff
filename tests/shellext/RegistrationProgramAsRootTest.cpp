// brimext-regsvr run as root takes only files that root alone can change:
// copies of the built program, library, adapter and emblems are laid out
// below the build tree (root's alone when the tests run as root) or below
// the system's temporary folder (which every user may write), and changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "FileTree.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Owner given to files the tests make foreign; refusals name it as "user 65534".
constexpr uid_t kOtherUser = 65534;

using shellexttest::bytesOf;
using shellexttest::contentsOf;

// lchown changes links themselves, not their targets, and a root that is a link is not descended
// into.
void giveToOtherUser(const fs::path& root) {
    ASSERT_EQ(::lchown(root.c_str(), kOtherUser, kOtherUser), 0) << root;
    if (!fs::is_directory(fs::symlink_status(root))) return;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0) << entry.path();
}

// Empty when root alone can change the folder and those above it.
std::string whyNotRootsAlone(const fs::path& folder) {
    // Walks from the canonical folder up to /. The first folder that is not owned by root, or that
    // its group or others may write, is named.
    for (fs::path at = fs::canonical(folder);; at = at.parent_path()) {
        struct stat status {};
        if (::stat(at.c_str(), &status) != 0 || status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)))
            return at.string() + " is not root's alone";
        if (at == at.root_path()) return {};
    }
}

// The built files as an installed program has them, in `folder`.
void layOut(const fs::path& folder) {
    // BRIMVEL_REGSVR is the built program; the library, adapter and emblems sit beside it.
    const fs::path built = fs::path(BRIMVEL_REGSVR).parent_path();
    fs::create_directories(folder);
    // 0755, so no folder of the layout is writable by group or others, whatever the umask.
    fs::permissions(folder, fs::perms(0755));
    for (const char* name : {"brimext-regsvr", "libbrimext.so", "libbrimext-nautilus.so"})
        fs::copy_file(built / name, folder / name);
    fs::copy(built / "emblems", folder / "emblems", fs::copy_options::recursive);
}

class RegistrationProgramAsRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipped unless run as root.
        if (::geteuid() != 0) GTEST_SKIP() << "brimext-regsvr judges the files it takes only when run as root";
        if (const std::string why = whyNotRootsAlone(BRIMVEL_TEST_SCRATCH); !why.empty())
            GTEST_SKIP() << "no layout below the build tree can be root's alone: " << why;
        // A umask of 022 keeps created files from being group- or other-writable; TearDown
        // restores the old value.
        umask_ = ::umask(022);
        // TMPDIR is pointed below the build tree only until SetUp returns, so the TempTree made
        // next lands there.
        testsupport::ScopedEnv below("TMPDIR", BRIMVEL_TEST_SCRATCH);
        rootsAlone_.emplace();
        fs::permissions(rootsAlone_->root(), fs::perms(0755));
        // places_ was made under the usual TMPDIR; only the layouts need to be root's alone.
        fs::create_directories(places_ / "extensions");
        // A tool of the caller's PATH records that it ran.
        places_.write("bin/gtk-update-icon-cache", "#!/bin/sh\necho \"$*\" >> '" + (places_ / "runs").string() + "'\n");
        fs::permissions(places_ / "bin/gtk-update-icon-cache", fs::perms(0755));
    }
    void TearDown() override {
        if (umask_) ::umask(*umask_);
    }

    // Runs the program of the layout in `folder`, which says what it loads.
    testsupport::ChildResult regsvr(const fs::path& folder, const char* argument = nullptr) const {
        const std::string program = (folder / "brimext-regsvr").string();
        const std::string extensions = (places_ / "extensions").string(), theme = (places_ / "theme").string();
        const char* path = std::getenv("PATH");
        const std::string search = (places_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin");
        // The environment sends the link and emblems into places_. LD_DEBUG=files makes the loader
        // write "calling init: <library>" to stderr, which loaded() looks for.
        return testsupport::runInChild([&] {
            ::setenv("BRIMVEL_NAUTILUS_EXTENSION_DIR", extensions.c_str(), 1);
            ::setenv("BRIMVEL_ICON_THEME_DIR", theme.c_str(), 1);
            ::setenv("PATH", search.c_str(), 1);
            ::setenv("LD_DEBUG", "files", 1);
            ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
            // Reached only if execl fails.
            _exit(127);
        });
    }
    // True when the loader ran the initializer of the layout's own libbrimext.so.
    static bool loaded(const testsupport::ChildResult& run, const fs::path& folder) {
        return run.err.find("calling init: " + (folder / "libbrimext.so").string()) != std::string::npos;
    }
    // Where registration puts the adapter link.
    fs::path link() const { return places_ / "extensions/libbrimext-nautilus.so"; }

    std::optional<mode_t> umask_;
    testsupport::TempTree places_;
    std::optional<testsupport::TempTree> rootsAlone_;
};

TEST_F(RegistrationProgramAsRoot, RefusesWhatAnotherUserCouldChangeAndLoadsLinksAndCopiesNothing) {
    // TMPDIR is set to /tmp only while this TempTree is created.
    std::optional<testsupport::ScopedEnv> belowTmp(std::in_place, "TMPDIR", "/tmp");
    const testsupport::TempTree temporary;
    belowTmp.reset();
    // 0755, so the only folder every user may write is /tmp itself.
    fs::permissions(temporary.root(), fs::perms(0755));
    const fs::path secret = rootsAlone_->root() / "secret";
    std::ofstream(secret) << "only root may read this";
    // A file only root may read, for the case whose emblem is a link.
    fs::permissions(secret, fs::perms(0600));
    const struct {
        const char* name;
        bool belowTmp;
        std::function<void(const fs::path&)> change;
        std::string named;  // in the refusal
        bool loads;         // the library itself is root's alone
        const char* argument;
    } cases[] = {
        {"a module folder another user owns", false, [](const fs::path& at) { giveToOtherUser(at); },
         "belongs to user 65534", false, nullptr},
        {"unregistering from a module folder another user owns", false, [](const fs::path& at) { giveToOtherUser(at); },
         "belongs to user 65534", false, "-u"},
        {"a layout below the temporary folder", true, [](const fs::path&) {}, "/tmp may be written by every user",
         false, nullptr},
        {"a library its group may write", false,
         [](const fs::path& at) {
             // Adds group write to the library alone; the rest of the layout stays root's alone.
             fs::permissions(at / "libbrimext.so", fs::perms::group_write, fs::perm_options::add);
         },
         "libbrimext.so may be written by its group", false, nullptr},
        {"an adapter another user owns", false,
         [](const fs::path& at) { giveToOtherUser(at / "libbrimext-nautilus.so"); },
         "libbrimext-nautilus.so belongs to user 65534", false, nullptr},
        {"an emblem folder every user may write", false,
         [](const fs::path& at) { fs::permissions(at / "emblems/16x16", fs::perms(01777)); },
         "emblems/16x16 may be written by every user", false, nullptr},
        {"an emblem folder that is a link into the temporary folder", false,
         [&](const fs::path& at) {
             // The emblems folder becomes a link into the temporary folder, so the refusal names
             // /tmp.
             fs::copy(at / "emblems", temporary / "emblems", fs::copy_options::recursive);
             fs::remove_all(at / "emblems");
             fs::create_symlink(temporary / "emblems", at / "emblems");
         },
         "/tmp may be written by every user", false, nullptr},
        {"an emblem that is a link to a file only root may read", false,
         [&](const fs::path& at) {
             // Only the emblem is at fault here, so the library still loads before the refusal.
             fs::remove(at / "emblems/32x32/emblem-brimvel-changed.png");
             fs::create_symlink(secret, at / "emblems/32x32/emblem-brimvel-changed.png");
         },
         "emblem-brimvel-changed.png is a link", true, nullptr},
    };
    int row = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder, because layOut's copy_file fails when a file already
        // exists.
        const fs::path folder =
            (c.belowTmp ? temporary.root() : rootsAlone_->root()) / ("layout" + std::to_string(++row));
        layOut(folder);
        c.change(folder);
        const testsupport::ChildResult run = regsvr(folder, c.argument);
        // Every refusal ends with exit code 1 and installs nothing.
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.out;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_EQ(loaded(run, folder), c.loads) << c.name;
        EXPECT_TRUE(contentsOf(places_ / "extensions").empty()) << c.name;
        EXPECT_FALSE(fs::exists(places_ / "theme")) << c.name;
        // Cleans up, so something installed in error does not spoil the following cases.
        fs::remove_all(places_ / "theme");
        fs::remove(link());
    }
}

// The refusals above are not a refusal of everything; and the icon cache
// tool is the system's, whatever the caller's PATH names.
TEST_F(RegistrationProgramAsRoot, RegistersALayoutOnlyRootCanChange) {
    const fs::path folder = rootsAlone_->root() / "layout";
    layOut(folder);
    const testsupport::ChildResult registered = regsvr(folder);
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    // The program prints the HRESULT of the registration in hex.
    EXPECT_EQ(registered.out, "DllRegisterServer: 0x00000000\n");
    EXPECT_TRUE(loaded(registered, folder));
    ASSERT_TRUE(fs::is_symlink(link()));
    // The link points at the adapter of the layout that was registered.
    EXPECT_EQ(fs::read_symlink(link()), folder / "libbrimext-nautilus.so");
    EXPECT_EQ(bytesOf(places_ / "theme/32x32/emblems/emblem-brimvel-changed.png"),
              bytesOf(folder / "emblems/32x32/emblem-brimvel-changed.png"));
    // The PATH tool never ran.
    EXPECT_FALSE(fs::exists(places_ / "runs")) << bytesOf(places_ / "runs");

    const testsupport::ChildResult unregistered = regsvr(folder, "-u");
    EXPECT_EQ(unregistered.exitCode, 0) << unregistered.err;
    EXPECT_EQ(unregistered.out, "DllUnregisterServer: 0x00000000\n");
    // symlink_status also catches a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
    EXPECT_FALSE(fs::exists(places_ / "theme/32x32/emblems/emblem-brimvel-changed.png"));
}

}  // namespace
