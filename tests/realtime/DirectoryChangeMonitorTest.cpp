/*
 * Tests the directory change monitor against real file changes in temporary trees. Each test
 * builds a Watched fixture, which starts a RecordingMonitor, watches the tree's "w" folder and
 * clears whatever the set-up caused. The test then acts on the files and compares what settled()
 * gathers with reports built by changed() and removed() relative to the watched folder. Beyond
 * single actions, the tests cover a deleted top folder, plain versus subtree watches, duplicate
 * and overlapping watches, symbolic links, a watch budget, a queue overflow injected as a raw
 * inotify event, a hook that throws, and stop() in each state.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "RecordingMonitor.h"
#include "platform/errors/LastError.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using realtimetest::changed;
using realtimetest::RecordingMonitor;
using realtimetest::removed;
using realtimetest::Report;
using testsupport::TempTree;

// Opening in append mode keeps the old content, so the write modifies an existing file rather than
// creating a new one.
void append(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::app) << text;
}

// A started monitor with "w" of a fresh tree watched, quiet before the test
// acts.
struct Watched {
    // "w" is made here, before anything is watched, so its own creation can never appear among the
    // reports; the optional hook goes to the monitor for tests that act inside each report.
    explicit Watched(RecordingMonitor::Hook hook = {}) : monitor(std::move(hook)) { fs::create_directory(tree / "w"); }
    // The order matters: the folder must be watched before settled() drains the start-up changes,
    // and clear() then leaves only what the test itself does; subtree false gives a plain watch of
    // "w" alone.
    void begin(bool subtree = true) {
        EXPECT_TRUE(monitor.start());
        EXPECT_TRUE(monitor.addDir(top, subtree));
        monitor.settled();
        monitor.clear();
    }

    TempTree tree;
    // Declared after tree because its initializer reads tree, and members are built in declaration
    // order; an empty name against it, as in removed(top, ""), stands for the folder itself.
    CString top = tree.at("w");
    RecordingMonitor monitor;
};

// One row of the table test: setup runs before watching starts, so its effects are never reported,
// while action runs under the watch and expected lists every name that must be reported.
struct ActionCase {
    const char* what;
    std::function<void(const TempTree&)> setup;
    std::function<void(const TempTree&)> action;
    // Changed names below "w"; a leading "-" marks a removed one.
    std::set<std::string> expected;
};

TEST(DirectoryChangeMonitor, ReportsEachActionBelowASubtree) {
    // Rows worth noting: an in-place rename reports only the new name, and a permission change
    // reports a file but never a folder.
    const std::vector<ActionCase> cases = {
        {"create", {}, [](const TempTree& t) { t.write("w/f", "x"); }, {"f"}},
        {"write an existing file",
         [](const TempTree& t) { t.write("w/f", "old"); },
         [](const TempTree& t) { append(t / "w/f", "new"); },
         {"f"}},
        {"chmod a file",
         [](const TempTree& t) { t.write("w/f"); },
         [](const TempTree& t) { fs::permissions(t / "w/f", fs::perms::owner_read | fs::perms::owner_write); },
         {"f"}},
        {"delete", [](const TempTree& t) { t.write("w/f"); }, [](const TempTree& t) { fs::remove(t / "w/f"); }, {"-f"}},
        {"mkdir", {}, [](const TempTree& t) { fs::create_directory(t / "w/d"); }, {"d"}},
        {"rename in place: the new name only",
         [](const TempTree& t) { t.write("w/a"); },
         [](const TempTree& t) { fs::rename(t / "w/a", t / "w/b"); },
         {"b"}},
        {"write a temporary file, then rename it over the original",
         [](const TempTree& t) { t.write("w/f", "old"); },
         [](const TempTree& t) {
             // Both names are expected, the temporary file for its creation and "f" for being
             // replaced by the rename.
             t.write("w/f.tmp", "new");
             fs::rename(t / "w/f.tmp", t / "w/f");
         },
         {"f.tmp", "f"}},
        {"folder attribute change",
         [](const TempTree& t) { fs::create_directory(t / "w/d"); },
         [](const TempTree& t) { fs::permissions(t / "w/d", fs::perms::owner_all); },
         {}},
        {"mkdir -p, then at once a file in the deepest folder",
         {},
         [](const TempTree& t) {
             // The folders appear in one burst with the file right after, yet every level and the
             // file are expected, so the monitor must catch what a new folder already holds by the
             // time it is seen.
             fs::create_directories(t / "w/a/b/c");
             t.write("w/a/b/c/x");
         },
         {"a", "a/b", "a/b/c", "a/b/c/x"}},
        {"a populated tree moved in",
         [](const TempTree& t) {
             // Built outside the watched tree, so only the move brings it in; each folder and file
             // inside it must be reported, not just "t".
             t.write("out/t/x");
             t.write("out/t/s/y");
         },
         [](const TempTree& t) { fs::rename(t / "out/t", t / "w/t"); },
         {"t", "t/x", "t/s", "t/s/y"}},
        {"a subfolder moved out, then written",
         [](const TempTree& t) {
             t.write("w/s/old");
             fs::create_directory(t / "out");
         },
         [](const TempTree& t) {
             // The expected set is empty: moving a folder out of the tree is not reported as a
             // removal, and writes to it afterward must not be reported either.
             fs::rename(t / "w/s", t / "out/s");
             t.write("out/s/new");
             append(t / "out/s/old", "more");
         },
         {}},
    };
    // Each case gets a fresh Watched, so one case's files and reports never reach the next.
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.what);
        Watched w;
        if (c.setup) c.setup(w.tree);
        w.begin();
        c.action(w.tree);
        std::set<Report> expected;
        // A leading "-" selects removed(); for example "-f" becomes removed(top, "f") while "f"
        // becomes changed(top, "f").
        for (const std::string& name : c.expected)
            expected.insert(name[0] == '-' ? removed(w.top, name.substr(1)) : changed(w.top, name));
        // The comparison is against a set, so the order and repeats of reports don't matter here.
        EXPECT_EQ(w.monitor.settled(), expected);
    }
}

// After the top folder is deleted, its removal must be reported exactly once and last, even though
// a new "w" is made and written at the same path.
TEST(DirectoryChangeMonitor, DeletedTopIsReportedOnceThenSilent) {
    Watched w;
    w.tree.write("w/sub/f");
    w.begin();
    fs::remove_all(w.tree / "w");
    // The recreated folder must not revive the watch: the write to "again" may produce no report
    // after the removal.
    fs::create_directory(w.tree / "w");
    w.tree.write("w/again");
    w.monitor.settled();
    // Unlike settled(), reports() is a vector whose last entry the test checks, which is how
    // "nothing after the removal" is verified.
    const std::vector<Report> reports = w.monitor.reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), removed(w.top, "")), 1);
    // What the deletion itself went through comes before it; nothing after.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), removed(w.top, ""));
    // The folder stays known (silent) until it is removed.
    EXPECT_TRUE(w.monitor.removeDir(w.top));
}

// With a plain watch, only entries directly in "w" count: "new" and "y" are reported, while the
// writes into "sub" and into "new" are not.
TEST(DirectoryChangeMonitor, PlainWatchReportsOnlyItsOwnNames) {
    Watched w;
    fs::create_directory(w.tree / "w/sub");
    w.begin(false);
    w.tree.write("w/sub/x");
    fs::create_directory(w.tree / "w/new");
    w.tree.write("w/new/z");
    w.tree.write("w/y");
    EXPECT_EQ(w.monitor.settled(), (std::set<Report>{changed(w.top, "new"), changed(w.top, "y")}));
}

// A second addDir on an already watched folder succeeds but keeps the first form: with subtree
// first, "sub/x" is reported; with plain first, nothing is, though the second call asked for a
// subtree.
TEST(DirectoryChangeMonitor, AddingAFolderTwiceKeepsTheFirstWatch) {
    for (const bool firstSubtree : {false, true}) {
        SCOPED_TRACE(firstSubtree ? "subtree first" : "plain first");
        Watched w;
        fs::create_directory(w.tree / "w/sub");
        w.begin(firstSubtree);
        EXPECT_TRUE(w.monitor.addDir(w.top, !firstSubtree));
        w.tree.write("w/sub/x");
        const std::set<Report> expected = firstSubtree ? std::set<Report>{changed(w.top, "sub/x")} : std::set<Report>{};
        EXPECT_EQ(w.monitor.settled(), expected);
    }
}

TEST(DirectoryChangeMonitor, RemovedFolderFallsSilent) {
    Watched w;
    w.begin();
    // A path that was never added cannot be removed; the watched one can be removed once, and a
    // second removal fails.
    EXPECT_FALSE(w.monitor.removeDir(w.tree.at("elsewhere")));
    EXPECT_TRUE(w.monitor.removeDir(w.top));
    EXPECT_FALSE(w.monitor.removeDir(w.top));
    // Written after the removal, so no report may follow.
    w.tree.write("w/f");
    EXPECT_TRUE(w.monitor.settled().empty());
}

TEST(DirectoryChangeMonitor, OverlappingWatchesReportToEach) {
    // One kernel watch serves both; removing one folder keeps the other's.
    Watched w;
    fs::create_directory(w.tree / "w/sub");
    const CString sub = w.tree.at("w/sub");
    w.begin();
    // "sub" is already under the subtree watch of "w"; added as its own folder, each change in it
    // must be reported twice, once relative to each watched folder.
    EXPECT_TRUE(w.monitor.addDir(sub, false));
    w.tree.write("w/sub/x");
    EXPECT_EQ(w.monitor.settled(), (std::set<Report>{changed(w.top, "sub/x"), changed(sub, "x")}));
    w.monitor.clear();
    // With the top removed, "sub" must still report through the kernel watch they shared.
    EXPECT_TRUE(w.monitor.removeDir(w.top));
    w.tree.write("w/sub/y");
    EXPECT_EQ(w.monitor.settled(), (std::set<Report>{changed(sub, "y")}));
}

TEST(DirectoryChangeMonitor, LinksAreNeverFollowed) {
    Watched w;
    fs::create_directory(w.tree / "w/sub");
    // Three links lead back up: "loop" to "w", "sub/up" to its parent, and "t/back" inside a tree
    // that will be moved in.
    fs::create_directory_symlink(w.tree / "w", w.tree / "w/loop");
    fs::create_directory_symlink("..", w.tree / "w/sub/up");
    fs::create_directories(w.tree / "out/t");
    fs::create_directory_symlink("../..", w.tree / "out/t/back");
    w.begin();
    // Two watches, for "w" and "w/sub"; neither link adds one.
    EXPECT_EQ(w.monitor.watcher().watchCount(), 2u);
    fs::rename(w.tree / "out/t", w.tree / "w/t");
    w.tree.write("w/sub/f");
    EXPECT_EQ(w.monitor.settled(),
              (std::set<Report>{changed(w.top, "t"), changed(w.top, "t/back"), changed(w.top, "sub/f")}));
    // The moved-in "t" adds the third watch; its link "back" is reported as an entry but gets no
    // watch.
    EXPECT_EQ(w.monitor.watcher().watchCount(), 3u);
    // A link is no folder to watch.
    EXPECT_FALSE(w.monitor.addDir(w.tree.at("w/loop"), true));
}

TEST(DirectoryChangeMonitor, TreeBeyondTheWatchBudgetIsNotWatchedAtAll) {
    Watched w;
    // Five folders in all: w, a, a/b, c and d, so a subtree watch of "w" needs five watches.
    for (const char* folder : {"w/a/b", "w/c", "w/d"}) fs::create_directories(w.tree / folder);
    ASSERT_TRUE(w.monitor.start());
    w.monitor.watcher().setWatchBudget(3);
    // Three watches cannot cover five folders, so the add fails as a whole: an error code is set,
    // no watch is left behind, nothing is reported and removeDir finds nothing to remove.
    EXPECT_FALSE(w.monitor.addDir(w.top, true));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(w.monitor.watcher().watchCount(), 0u);
    w.tree.write("w/f");
    EXPECT_TRUE(w.monitor.settled().empty());
    EXPECT_FALSE(w.monitor.removeDir(w.top));

    // Five is exactly one watch per folder, so the same call now succeeds.
    w.monitor.watcher().setWatchBudget(5);
    EXPECT_TRUE(w.monitor.addDir(w.top, true));
    EXPECT_EQ(w.monitor.watcher().watchCount(), 5u);
}

TEST(DirectoryChangeMonitor, OverflowReportsEveryFolderAsChanged) {
    Watched w;
    fs::create_directory(w.tree / "v");
    const CString other = w.tree.at("v");
    w.begin();
    ASSERT_TRUE(w.monitor.addDir(other, false));
    // A folder that comes when no watch is left is seen, but nothing in it.
    w.monitor.watcher().setWatchBudget(2);
    fs::create_directory(w.tree / "w/sub");
    w.tree.write("w/sub/early");
    EXPECT_EQ(w.monitor.settled(), (std::set<Report>{changed(w.top, "sub")}));
    w.monitor.clear();
    // Room is made again before the overflow, so the walk that follows it can watch "sub".
    w.monitor.watcher().setWatchBudget(10);

    // An overflow belongs to no watch, hence wd -1; the event has no name, so its bare struct is
    // the whole record fed to the watcher.
    inotify_event overflow{};
    overflow.wd = -1;
    overflow.mask = IN_Q_OVERFLOW;
    std::vector<char> raw(sizeof overflow);
    std::memcpy(raw.data(), &overflow, sizeof overflow);
    w.monitor.watcher().injectForTesting(raw);
    // Every watched folder is reported as a whole with an empty name, since the lost events could
    // concern anything in it.
    EXPECT_EQ(w.monitor.settled(), (std::set<Report>{changed(w.top, ""), changed(other, "")}));
    // The trees are walked again after it, so what was missed is watched now.
    w.monitor.clear();
    w.tree.write("w/sub/f");
    EXPECT_EQ(w.monitor.settled(), (std::set<Report>{changed(w.top, "sub/f")}));
}

TEST(DirectoryChangeMonitor, FailingNotificationLosesOnlyItself) {
    bool thrown = false;
    // The hook throws for the first "bad" report only; the worker must survive it and still
    // deliver "good".
    Watched w([&thrown](const Report& report) {
        if (report.name == "bad" && !std::exchange(thrown, true)) throw std::runtime_error("refused");
    });
    w.begin();
    w.tree.write("w/bad");
    w.tree.write("w/good");
    const std::set<Report> reports = w.monitor.settled();
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(reports.count(changed(w.top, "good")));
}

// stop() is tried on an idle started monitor, on a watching monitor twice in a row, and on one
// never started; lockFile failing afterward is what each block checks.
TEST(DirectoryChangeMonitor, StopEndsTheWorkerInEveryState) {
    {
        RecordingMonitor idle;
        ASSERT_TRUE(idle.start());
        idle.stop();
        EXPECT_FALSE(idle.lockFile(u"/x"));
    }
    {
        Watched w;
        w.begin();
        // A second start() on a running monitor fails.
        EXPECT_FALSE(w.monitor.start());
        w.monitor.stop();
        w.monitor.stop();
        EXPECT_FALSE(w.monitor.lockFile(u"/x"));
        // After stop() the folder is no longer known, so removeDir fails.
        EXPECT_FALSE(w.monitor.removeDir(w.top));
    }
    {
        RecordingMonitor neverStarted;
        neverStarted.stop();
        EXPECT_FALSE(neverStarted.lockFile(u"/x"));
    }
}

}  // namespace
