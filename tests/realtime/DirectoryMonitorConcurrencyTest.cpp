/*
 * Tests how the monitor treats writes the program makes itself while other threads keep changing
 * the same folder. A path locked with LockFileForRealtime, directly or through FileOutputTarget
 * and RestoreFileOutputTarget, must produce no report while its siblings still do. The lock calls
 * are static, and every running monitor honours them. One unlock ends a path locked twice. A
 * worker stuck in a callback delays a lock only up to the monitor's lock wait, and the lock then
 * takes effect once the worker is free.
 */
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "RecordingMonitor.h"
#include "backup/FileOutputTarget.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using realtimetest::changed;
using realtimetest::RecordingMonitor;
using realtimetest::Report;
using testsupport::TempTree;
using Clock = std::chrono::steady_clock;

// An upper bound on each wait, so a hung worker fails the test instead of blocking it forever.
constexpr auto kBound = std::chrono::seconds(30);

// Matches by name alone, whichever watched folder the report is relative to.
bool namesIn(const std::set<Report>& reports, const std::string& name) {
    for (const Report& report : reports)
        if (report.name == name) return true;
    return false;
}

TEST(DirectoryMonitorConcurrency, LockedWritesStayUnseenWhileASiblingIsSeen) {
    TempTree tree;
    fs::create_directory(tree / "w");
    const CString top = tree.at("w");
    RecordingMonitor monitor;
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(monitor.addDir(top, true));
    // Many rounds, so the sibling thread's creations interleave with the locked writes; all 500
    // sibling names must be reported and "locked" never.
    constexpr int kRounds = 500;

    std::thread sibling([&tree] {
        for (int i = 0; i < kRounds; ++i) tree.write("w/sibling-" + std::to_string(i), "s");
    });
    const BYTE data[] = {1, 2, 3, 4};
    for (int i = 0; i < kRounds; ++i) {
        // Made anew each round, so every round opens, writes and closes the file while the sibling
        // keeps writing.
        FileOutputTarget target(tree.at("w/locked"), CString(), true);
        ASSERT_TRUE(target.write(data, sizeof data));
        target.close();
    }
    sibling.join();

    const std::set<Report> reports = monitor.settled();
    EXPECT_FALSE(namesIn(reports, "locked"));
    for (int i = 0; i < kRounds; ++i) {
        const std::string name = "sibling-" + std::to_string(i);
        EXPECT_TRUE(reports.count(changed(top, name))) << name;
    }
}

// A restore writes beside the file and renames over it: the file it makes
// for that must be locked before it exists, or its creation is reported.
TEST(DirectoryMonitorConcurrency, ARestoreOverAFileLeavesNoTrace) {
    TempTree tree;
    fs::create_directory(tree / "w");
    tree.write("w/f", "old");
    const CString top = tree.at("w");
    RecordingMonitor monitor;
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(monitor.addDir(top, false));
    const BYTE data[] = {1, 2, 3, 4};
    {
        // The target lives in its own scope so it is gone before the marker is written.
        RestoreFileOutputTarget target(tree.at("w/f"), CString(), true);
        ASSERT_TRUE(target.write(data, sizeof data));
        target.close();
    }
    // Written last so there is something to report: an empty result alone could not tell a silent
    // monitor from a working one.
    tree.write("w/marker");
    EXPECT_EQ(monitor.settled(), (std::set<Report>{changed(top, "marker")}));
}

TEST(DirectoryMonitorConcurrency, EveryRunningMonitorSuppressesALockedPath) {
    TempTree tree;
    fs::create_directory(tree / "w");
    const CString top = tree.at("w");
    RecordingMonitor first;
    RecordingMonitor second;
    // Both monitors watch the same folder; the lock below is static and tied to neither.
    for (RecordingMonitor* monitor : {&first, &second}) {
        ASSERT_TRUE(monitor->start());
        ASSERT_TRUE(monitor->addDir(top, false));
    }
    const CString locked = tree.at("w/f");
    // Locked before the write and unlocked after it, so neither monitor may report "f"; the marker
    // proves both are still live.
    RealtimeBackup::DirectoryChangeMonitor::LockFileForRealtime(locked);
    tree.write("w/f", "ours");
    RealtimeBackup::DirectoryChangeMonitor::UnlockFileForRealtime(locked);
    tree.write("w/marker");
    for (RecordingMonitor* monitor : {&first, &second})
        EXPECT_EQ(monitor->settled(), (std::set<Report>{changed(top, "marker")}));
}

TEST(DirectoryMonitorConcurrency, OneUnlockEndsAPathLockedTwice) {
    TempTree tree;
    fs::create_directory(tree / "w");
    const CString top = tree.at("w");
    RecordingMonitor monitor;
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(monitor.addDir(top, false));
    const CString path = tree.at("w/f");
    // Two locks, then one unlock: locks are not counted, so the write that follows is reported.
    RealtimeBackup::DirectoryChangeMonitor::LockFileForRealtime(path);
    RealtimeBackup::DirectoryChangeMonitor::LockFileForRealtime(path);
    RealtimeBackup::DirectoryChangeMonitor::UnlockFileForRealtime(path);
    tree.write("w/f");
    EXPECT_EQ(monitor.settled(), (std::set<Report>{changed(top, "f")}));
}

TEST(DirectoryMonitorConcurrency, StuckWorkerHoldsALockOnlyForTheWait) {
    TempTree tree;
    fs::create_directory(tree / "w");
    std::mutex mutex;
    std::condition_variable changedState;
    bool inside = false;
    bool release = false;
    // The callback blocks on "hold" until released, which keeps the worker busy while the lock is
    // asked for.
    RecordingMonitor monitor([&](const Report& report) {
        if (report.name != "hold") return;
        std::unique_lock guard(mutex);
        inside = true;
        changedState.notify_all();
        changedState.wait_for(guard, kBound, [&] { return release; });
    });
    // Lock calls may wait only 100 ms for the busy worker.
    monitor.setLockWait(std::chrono::milliseconds(100));
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(monitor.addDir(tree.at("w"), false));
    tree.write("w/hold");
    {
        std::unique_lock guard(mutex);
        // The test waits until the worker is inside the callback, so the lock is surely requested
        // while it is stuck.
        ASSERT_TRUE(changedState.wait_for(guard, kBound, [&] { return inside; }));
    }

    const Clock::time_point before = Clock::now();
    RealtimeBackup::DirectoryChangeMonitor::LockFileForRealtime(tree.at("w/f"));
    const auto waited = Clock::now() - before;
    // The lock call waited at least the full lock wait and returned long before the callback was
    // released.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_LT(waited, kBound);

    {
        std::lock_guard guard(mutex);
        release = true;
    }
    changedState.notify_all();
    monitor.setLockWait(kBound);
    // The late lock takes effect once the worker is free, before the
    // requests that follow it.
    monitor.settled();
    tree.write("w/f");
    // The late lock is in force: the write to "f" is not reported.
    EXPECT_FALSE(monitor.settled().count(changed(tree.at("w"), "f")));
    // The lock is process-wide and would outlive this test otherwise.
    RealtimeBackup::DirectoryChangeMonitor::UnlockFileForRealtime(tree.at("w/f"));
}

}  // namespace
