/*
 * Stress-tests an item monitor with file types over a temporary tree: the test thread adds,
 * queries and removes items and switches jpg monitoring while a writer thread keeps rewriting
 * files and the worker reports. HOME and BRIMVEL_DRIVES point into the tree before the monitor is
 * built. After the writer joins, the monitor is settled and cleared, and one later write must be
 * the only report.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "RecordingItemMonitor.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using realtimetest::RecordingItemMonitor;
using testsupport::TempTree;

// The owner's thread changes the items and switches file types while a
// writer makes changes and the worker reports them.
TEST(ItemMonitorConcurrency, ItemsAndFileTypesChangeWhileChangesAreReported) {
    TempTree tree;
    for (int i = 0; i < 4; ++i) tree.write("home/f" + std::to_string(i) + "/x.txt");
    tree.write("d/sub/y.txt");
    // A one-line tab-separated drive listing that names tree/d as a fixed drive, so d/sub lies on
    // a drive the monitor knows.
    tree.write("drives", "D\t" + (tree / "d").string() + "\tfixed\tDATA\t\t1000\t400\n");
    const testsupport::ScopedEnv home("HOME", (tree / "home").string());
    const testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (tree / "drives").string());
    RecordingItemMonitor monitor(tree);
    ASSERT_TRUE(monitor.start());

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; !done && round < 100000; ++round) {
            tree.write("home/f" + std::to_string(round % 4) + "/x.txt", std::to_string(round));
            tree.write("d/sub/p" + std::to_string(round % 8) + ".jpg");
        }
    });
    for (int round = 0; round < 40; ++round) {
        const CString folder = tree.at("home/f" + std::to_string(round % 4));
        monitor.addItem(folder);
        monitor.addItem(tree.at("d/sub/y.txt"));
        // Rounds 0, 10, 20 and 30 switch jpg monitoring on, and rounds 5, 15, 25 and 35 switch it
        // off.
        if (round % 5 == 0) monitor.setFileTypeMonitoring(round % 10 == 0, u"jpg");
        monitor.isWatched(folder);
        monitor.removeItem(tree.at("home/f" + std::to_string((round + 2) % 4)));
        if (round % 3 == 0) monitor.removeItem(tree.at("d/sub/y.txt"));
    }
    done = true;
    writer.join();

    // Settled: items in place, file types off; a change is reported.
    monitor.setFileTypeMonitoring(false, u"jpg");
    ASSERT_TRUE(monitor.addItem(tree.at("home/f1")));
    monitor.settled();
    monitor.clear();
    tree.write("home/f1/x.txt", "last");
    tree.write("d/sub/late.jpg");
    // Round 39 removed f1 and y.txt, so f1 is back only through the add above and y.txt is not
    // watched; with file types off, late.jpg is not reported either.
    EXPECT_EQ(monitor.settled(), (std::set<std::string>{"home/f1/x.txt"}));
    EXPECT_FALSE(monitor.fileTypeMonitoringActive());
}

}  // namespace
