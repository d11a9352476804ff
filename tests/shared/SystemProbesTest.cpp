/*
 * Tests the system probes: whether a folder accepts a new file, whether a process with a given
 * name is running, how many network interfaces are active, and whether a window belongs to the
 * calling thread. Folder cases use a temporary tree, plus a separate test user for permissions.
 * Process cases run renamed copies of /bin/sleep as background children. Network and window cases
 * install test sources through the platform setters and clear them afterwards.
 */
#include "shared/SystemProbes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/devices/NetworkInterfaces.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
protected:
    CString path(const fs::path& p) const { return CString::fromUtf8(p.string()); }
    // Counts the folder's direct entries, to show that a probe leaves no file behind.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(root_), {})); }
    testsupport::TempTree dir_;
    // A reference into dir_, which is declared first and so is constructed before it.
    const fs::path& root_ = dir_.root();
};

using FolderWritable = TempFolder;

TEST_F(FolderWritable, ProbesInsideTheFolderWithOrWithoutSeparator) {
    EXPECT_TRUE(isFolderWritable(path(root_)));
    EXPECT_TRUE(isFolderWritable(path(root_) + u"/"));
    EXPECT_EQ(entries(), 0u);  // the probe is gone again
    EXPECT_FALSE(isFolderWritable(path(root_ / "missing")));
    EXPECT_FALSE(isFolderWritable(u""));
}

TEST_F(FolderWritable, LeavesAnExistingProbeNameAlone) {
    // A file already carrying the probe's name must keep its content. The probe must still
    // succeed, leaving this file as the only entry.
    std::ofstream(root_ / ".tempfilename") << "keep";
    EXPECT_TRUE(isFolderWritable(path(root_)));
    std::ifstream in(root_ / ".tempfilename");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FolderWritable, ReadOnlyFolderIsNotWritableForAnotherUser) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    // Gives rwxr-xr-x, so the owner can write while other users can only read and enter.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    const auto result = testsupport::runAsTestUser([&] { _exit(isFolderWritable(path(root_)) ? 1 : 0); });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

class ProcessProbe : public TempFolder {
protected:
    // Runs a copy of sleep under `name` until the object goes.
    std::unique_ptr<testsupport::BackgroundChild> start(const char* name) {
        const fs::path program = root_ / name;
        // The copy gives the process the file's name, which is the name isProcessRunning matches.
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        auto child = std::make_unique<testsupport::BackgroundChild>([program] {
            execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
            return 127;
        });
        // Widened byte by byte, which is enough for the ASCII names used here.
        const std::u16string wide(name, name + std::strlen(name));
        // Polls for up to 500 × 10 ms, about 5 s. The loop never fails, so callers check the
        // result themselves.
        for (int i = 0; i < 500 && !isProcessRunning(wide.c_str()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return child;
    }
};

TEST_F(ProcessProbe, MatchesWholeNamesWithoutRegardToCase) {
    auto other = start("XOUTLOOK.EXE");
    ASSERT_TRUE(isProcessRunning(u"XOUTLOOK.EXE"));
    // Names must match whole: a running name with one extra leading letter does not count, and
    // neither does a shorter suffix such as LOOK.EXE.
    EXPECT_FALSE(isProcessRunning(u"OUTLOOK.EXE"));
    auto outlook = start("OUTLOOK.EXE");
    EXPECT_TRUE(isProcessRunning(u"OUTLOOK.EXE"));
    EXPECT_TRUE(isProcessRunning(u"outlook.exe"));
    EXPECT_FALSE(isProcessRunning(u"LOOK.EXE"));
    EXPECT_FALSE(isProcessRunning(u""));
    EXPECT_FALSE(isProcessRunning(nullptr));
    // The probe must stop seeing the name right after SIGKILL, with no wait in between.
    outlook->kill(SIGKILL);
    EXPECT_FALSE(isProcessRunning(u"OUTLOOK.EXE"));
}

class NetworkProbe : public ::testing::Test {
protected:
    // An empty source puts the real interface list back after each case.
    void TearDown() override { platform::setNetworkInterfaceSource({}); }
    void use(std::vector<platform::NetworkInterface> list) {
        // Captures the list by value, so the source stays valid after the case's vector is gone.
        platform::setNetworkInterfaceSource([list] { return list; });
    }
};

TEST_F(NetworkProbe, CountsInterfacesThatAreUpAndRunningButNotLoopback) {
    struct Case {
        std::vector<platform::NetworkInterface> list;
        int count;
    } cases[] = {
        {{}, 0},
        {{{"lo", true, true, true}}, 0},
        {{{"eth0", false, false, false}, {"wlan0", true, false, false}}, 0},
        {{{"lo", true, true, true}, {"eth0", true, true, false}}, 1},
        {{{"eth0", true, true, false}, {"tun0", true, true, false}}, 2},
    };
    // Judging by which cases count, the three flags after the name are up, running and loopback.
    // Only interfaces that are up and running and not loopback count; for example, lo plus an
    // active eth0 gives 1.
    for (const Case& c : cases) {
        use(c.list);
        EXPECT_EQ(countActiveNetworkInterfaces(), c.count);
        EXPECT_EQ(hasActiveNetworkInterface(), c.count > 0);
    }
}

TEST(NetworkProbeKernel, ListsTheLoopbackInterface) {
    const auto list = platform::networkInterfaces();
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const auto& i) { return i.loopback; }));
}

// Windows as the UI layer would report them.
class TestWindowRegistry : public platform::WindowRegistry {
public:
    // Only windows listed in creators exist; creatorThreadId gives 0 for any other handle.
    bool isWindow(HWND window) const override { return creators.count(window) != 0; }
    DWORD creatorThreadId(HWND window) const override {
        const auto it = creators.find(window);
        return it == creators.end() ? 0 : it->second;
    }
    std::map<HWND, DWORD> creators;
};

TEST(OwnThreadWindow, IsTheCallingThreadsExistingWindow) {
    // The handles are arbitrary distinct values that only the registry gives meaning to.
    HWND mine = reinterpret_cast<HWND>(uintptr_t(0x10));
    HWND others = reinterpret_cast<HWND>(uintptr_t(0x20));
    HWND gone = reinterpret_cast<HWND>(uintptr_t(0x30));
    EXPECT_FALSE(isOwnThreadWindow(mine));  // no UI: no windows
    TestWindowRegistry registry;
    registry.creators = {{mine, GetCurrentThreadId()}, {others, GetCurrentThreadId() + 1}};
    platform::setWindowRegistry(&registry);
    EXPECT_TRUE(isOwnThreadWindow(mine));
    EXPECT_FALSE(isOwnThreadWindow(others));
    EXPECT_FALSE(isOwnThreadWindow(gone));
    EXPECT_FALSE(isOwnThreadWindow(nullptr));
    bool fromAnotherThread = true;
    // On a second thread, whose id differs from the creator's, the same window is not its own.
    std::thread([&] { fromAnotherThread = isOwnThreadWindow(mine); }).join();
    EXPECT_FALSE(fromAnotherThread);
    // Cleared so that later tests see no UI again.
    platform::setWindowRegistry(nullptr);
}

}  // namespace
