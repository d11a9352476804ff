// The item change monitor over real inotify watches in temporary folders:
// which watches items get, what is reported for them, the ignored paths
// during a real restore, and file-type monitoring over fixture drives.
#include <sys/inotify.h>
#include <sys/mount.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "RecordingItemMonitor.h"
#include "filesystem/FileBackupFixture.h"
#include "platform/errors/LastError.h"
#include "platform/files/DirectoryWatcher.h"
#include "settings/SettingsEnums.h"

namespace {

namespace fs = std::filesystem;
using realtimetest::RecordingItemMonitor;
using realtimetest::SuffixFilter;
using testsupport::TempTree;
using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

// Wraps a started RecordingItemMonitor over a temporary tree; each helper takes a path relative to
// the tree.
struct Items {
    TempTree tree;
    // Declared after tree, which it takes at construction.
    RecordingItemMonitor monitor{tree};

    Items() { EXPECT_TRUE(monitor.start()); }
    CString at(const std::string& relative) const { return tree.at(relative); }
    bool add(const std::string& relative) { return monitor.addItem(at(relative)); }
    bool remove(const std::string& relative) { return monitor.removeItem(at(relative)); }
    bool watched(const std::string& relative) { return monitor.isWatched(at(relative)); }
    void write(const std::string& relative, const std::string& text = "x") const { tree.write(relative, text); }
    // An overflow belongs to no watch, hence wd -1; its nameless struct is injected as the bytes
    // the watcher would read.
    void injectOverflow() {
        inotify_event overflow{};
        overflow.wd = -1;
        overflow.mask = IN_Q_OVERFLOW;
        std::vector<char> raw(sizeof overflow);
        std::memcpy(raw.data(), &overflow, sizeof overflow);
        monitor.watcher().injectForTesting(raw);
    }
};

// The reports are paths relative to the tree, and the calls are strings such as "add w plain" or
// "remove p".
struct ItemCase {
    const char* what;
    std::function<void(Items&)> setup;
    std::function<void(Items&)> change;
    StringSet reports;
    // The watches the change asked for, in order.
    Strings calls;
};

TEST(ItemChangeMonitor, ItemsGetTheirWatchesAndReports) {
    const std::vector<ItemCase> cases = {
        {"a file inside a watched folder adds no watch; removing the folder gives it one",
         [](Items& i) {
             i.write("w/f");
             ASSERT_TRUE(i.add("w"));
         },
         [](Items& i) {
             // The file is accepted without a watch of its own while "w" covers it; removing "w"
             // then gives "w" a plain watch for the file, so "sibling" is not reported.
             EXPECT_TRUE(i.add("w/f"));
             EXPECT_TRUE(i.remove("w"));
             i.write("w/f");
             i.write("w/sibling");
         },
         {"w/f"},
         {"remove w", "add w plain"}},
        {"a folder inside a watched folder is refused; a file there is no item",
         [](Items& i) {
             i.write("w/sub/f");
             ASSERT_TRUE(i.add("w"));
         },
         [](Items& i) {
             // A folder under a watched folder is refused, and files inside "w" are covered but
             // are not items themselves; the write is still reported through "w".
             EXPECT_FALSE(i.add("w/sub"));
             EXPECT_FALSE(i.watched("w/sub"));
             EXPECT_FALSE(i.watched("w/sub/f"));
             EXPECT_TRUE(i.watched("w"));
             i.write("w/sub/f", "more");
         },
         {"w/sub/f"},
         {}},
        {"the parent of watched files becomes a subtree watch",
         [](Items& i) {
             i.write("p/f");
             i.write("p/sub/g");
             ASSERT_TRUE(i.add("p/f"));
         },
         [](Items& i) {
             // Adding the parent of an item file replaces the plain watch of "p" with a subtree
             // watch, so "p/sub/g" is reported too.
             EXPECT_TRUE(i.add("p"));
             i.write("p/sub/g", "more");
             i.write("p/f", "more");
             // Lets both writes be handled under the subtree watch before "p" is removed again.
             EXPECT_TRUE(i.monitor.drain());
             // Removing the folder gives its file the plain watch back.
             EXPECT_TRUE(i.remove("p"));
             EXPECT_TRUE(i.watched("p/f"));
         },
         {"p/sub/g", "p/f"},
         {"remove p", "add p tree", "remove p", "add p plain"}},
        {"a sibling of a watched file is not reported",
         [](Items& i) {
             // Only "p/f" is an item, so "p" has a plain watch and "p/g" is dropped.
             i.write("p/f");
             i.write("p/g");
             ASSERT_TRUE(i.add("p/f"));
         },
         [](Items& i) { i.write("p/g", "more"); },
         {},
         {}},
        {"the filter applies inside folders, not to watched files",
         [](Items& i) {
             i.write("p/x.tmp");
             fs::create_directories(i.tree / "w");
             ASSERT_TRUE(i.add("w"));
             ASSERT_TRUE(i.add("p/x.tmp"));
             // Set after both adds: it drops "w/a.tmp" inside the folder item, but not "p/x.tmp",
             // which was added as a file.
             i.monitor.setFilter(new SuffixFilter(".tmp"));
         },
         [](Items& i) {
             i.write("w/a.tmp");
             i.write("w/b.txt");
             i.write("p/x.tmp", "more");
         },
         {"w/b.txt", "p/x.tmp"},
         {}},
        {"deleting the last file renews the folder's watch",
         [](Items& i) {
             i.write("w/only");
             ASSERT_TRUE(i.add("w"));
         },
         [](Items& i) {
             // Deleting the only file renews the watch of "w" (remove, then add as a tree), and
             // "w/new" must still be reported afterward.
             fs::remove(i.tree / "w/only");
             EXPECT_TRUE(i.monitor.drain());
             i.write("w/new");
         },
         {"w/new"},
         {"remove w", "add w tree"}},
        {"a vanished watched folder is unregistered",
         [](Items& i) {
             i.write("w/f");
             ASSERT_TRUE(i.add("w"));
         },
         [](Items& i) {
             // Renaming the folder away unregisters it, and a new "w" written afterward gives
             // nothing.
             fs::rename(i.tree / "w", i.tree / "moved");
             EXPECT_TRUE(i.monitor.drain());
             EXPECT_FALSE(i.watched("w"));
             i.write("w/f");
         },
         {},
         {"remove w"}},
        {"a file folder moved away forgets its files; back again, they are registered anew",
         [](Items& i) {
             i.write("p/f");
             ASSERT_TRUE(i.add("p/f"));
         },
         [](Items& i) {
             // With "p" moved away, "p/f" is forgotten and cannot be added; once "p" is back, the
             // add succeeds and watches "p" plainly again.
             fs::rename(i.tree / "p", i.tree / "moved");
             EXPECT_TRUE(i.monitor.drain());
             EXPECT_FALSE(i.watched("p/f"));
             EXPECT_FALSE(i.add("p/f"));
             fs::rename(i.tree / "moved", i.tree / "p");
             EXPECT_TRUE(i.add("p/f"));
             i.write("p/f", "after its return");
         },
         {"p/f"},
         {"remove p", "add p plain"}},
        {"an editor's save of a watched file: a temporary file renamed over it",
         [](Items& i) {
             i.write("p/f.txt", "old");
             ASSERT_TRUE(i.add("p/f.txt"));
         },
         [](Items& i) {
             // Only "p/f.txt" is expected: the .swp file is a sibling in a file folder, not an
             // item.
             i.write("p/f.txt.swp", "new");
             fs::rename(i.tree / "p/f.txt.swp", i.tree / "p/f.txt");
         },
         {"p/f.txt"},
         {}},
        {"\"A.txt\" and \"a.txt\" are two items",
         [](Items& i) {
             // The names differ only in case and are two files; only "A.txt" is an item, so
             // "a.txt" is neither watched nor reported.
             i.write("p/A.txt");
             i.write("p/a.txt");
             ASSERT_TRUE(i.add("p/A.txt"));
         },
         [](Items& i) {
             EXPECT_FALSE(i.watched("p/a.txt"));
             i.write("p/a.txt", "more");
         },
         {},
         {}},
        {"lost changes report the watched folder and the files of a file folder, unfiltered",
         [](Items& i) {
             // After the overflow, "w" is reported as a whole and "p/f.tmp" by name, even though
             // the filter would drop .tmp; "p/g" is no item and stays unreported.
             i.write("w/a.tmp");
             i.write("p/f.tmp");
             i.write("p/g");
             ASSERT_TRUE(i.add("w"));
             ASSERT_TRUE(i.add("p/f.tmp"));
             i.monitor.setFilter(new SuffixFilter(".tmp"));
         },
         [](Items& i) { i.injectOverflow(); },
         {"w", "p/f.tmp"},
         {}},
        {"a filter that throws loses only its own change",
         [](Items& i) {
             fs::create_directories(i.tree / "w");
             ASSERT_TRUE(i.add("w"));
             i.monitor.setFilter(new SuffixFilter(".tmp"));
         },
         [](Items& i) {
             // Only "w/good" is expected: the write to "w/bad" is the change lost, and the one
             // after it still arrives.
             i.write("w/bad");
             i.write("w/good");
         },
         {"w/good"},
         {}},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        c.setup(items);
        items.monitor.settled();
        items.monitor.clear();
        c.change(items);
        EXPECT_EQ(items.monitor.settled(), c.reports);
        EXPECT_EQ(items.monitor.watchCalls(), c.calls);
    }
}

// A real unmount needs a mount namespace of the test's own: the test runs
// itself again inside one (`unshare -rm`). Where none may be made, the
// kernel's report of the unmount is played to the watcher instead, for the
// folder's watch, the only one and so the first.
TEST(ItemChangeMonitor, AFileFolderOnAVolumeUnmountedAndMountedAgainIsWatchedAgain) {
    // The variable marks the child run inside the new namespace; without it, the test first checks
    // whether unshare works here at all.
    const bool inside = std::getenv("BRIMVEL_TEST_MOUNT_NAMESPACE") != nullptr;
    const bool mayMount = inside || std::system("unshare -rm true >/dev/null 2>&1") == 0;
    if (mayMount && !inside) {
        // Runs this same binary, found through /proc/self/exe, filtered to this test alone; the
        // outer run passes only if the child exits 0.
        const std::string command =
            "BRIMVEL_TEST_MOUNT_NAMESPACE=1 unshare -rm '" + fs::read_symlink("/proc/self/exe").string() +
            "' --gtest_filter=ItemChangeMonitor.AFileFolderOnAVolumeUnmountedAndMountedAgainIsWatchedAgain";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return;
    }
    Items items;
    const fs::path volume = items.tree / "vol";
    fs::create_directories(volume);
    const auto mountVolume = [&] {
        ASSERT_EQ(::mount("test", volume.c_str(), "tmpfs", 0, nullptr), 0) << strerror(errno);
    };
    // Only inside the namespace is a tmpfs mounted over "vol"; outside, it stays a plain folder.
    if (inside) mountVolume();
    items.write("vol/p/f");
    ASSERT_TRUE(items.add("vol/p/f"));
    items.monitor.settled();
    if (inside) {
        ASSERT_EQ(::umount(volume.c_str()), 0) << strerror(errno);
    } else {
        std::vector<char> raw;
        // IN_UNMOUNT followed by IN_IGNORED, both without names and packed back to back, the order
        // in which the kernel reports an unmount.
        for (const uint32_t mask : {uint32_t{IN_UNMOUNT}, uint32_t{IN_IGNORED}}) {
            inotify_event event{};
            event.wd = 1;
            event.mask = mask;
            raw.insert(raw.end(), reinterpret_cast<const char*>(&event),
                       reinterpret_cast<const char*>(&event) + sizeof event);
        }
        items.monitor.watcher().injectForTesting(raw);
    }
    EXPECT_TRUE(items.monitor.drain());
    EXPECT_FALSE(items.watched("vol/p/f"));
    if (inside) {
        // With the tmpfs gone, "p/f" does not exist, so the add fails.
        EXPECT_FALSE(items.add("vol/p/f")) << "not there while unmounted";
        mountVolume();
        items.write("vol/p/f");
    }
    // Adding it again after the mount works, and the next write must be reported.
    EXPECT_TRUE(items.add("vol/p/f"));
    items.write("vol/p/f", "after the mount");
    EXPECT_EQ(items.monitor.settled(), StringSet{"vol/p/f"});
    // MNT_DETACH detaches the volume even if something still holds it open.
    if (inside) ::umount2(volume.c_str(), MNT_DETACH);
}

TEST(ItemChangeMonitor, RemovingUnknownPathsAndAddingMissingOnesFails) {
    Items items;
    // A missing path is refused, with an error code set.
    EXPECT_FALSE(items.add("missing"));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(items.remove("missing"));
    items.write("p/f");
    ASSERT_TRUE(items.add("p/f"));
    // Adding an item twice succeeds, but the calls show a single watch; one remove drops it and a
    // second remove fails.
    EXPECT_TRUE(items.add("p/f"));
    EXPECT_TRUE(items.remove("p/f"));
    EXPECT_FALSE(items.remove("p/f"));
    // The last file of a file folder takes the folder's watch with it.
    EXPECT_EQ(items.monitor.watchCalls(), (Strings{"add p plain", "remove p"}));
}

TEST(ItemChangeMonitor, ACallbackThatThrowsLosesOnlyThatReport) {
    Items items;
    fs::create_directories(items.tree / "w");
    ASSERT_TRUE(items.add("w"));
    std::mutex mutex;
    StringSet seen;
    // Throws for any path ending in "bad"; the mutex guards seen because the test reads it while
    // the callback may run on another thread.
    items.monitor.setOnItemChanged([&](const PhysicalPath& path) {
        const std::string text = path.str().toUtf8();
        if (text.ends_with("bad")) throw std::runtime_error("refused");
        std::lock_guard guard(mutex);
        seen.insert(fs::path(text).filename().string());
    });
    items.write("w/bad");
    items.write("w/good");
    ASSERT_TRUE(items.monitor.drain());
    std::lock_guard guard(mutex);
    EXPECT_EQ(seen, (StringSet{"good"}));
}

TEST(ItemChangeMonitor, IgnoredPathsAreDroppedUntilCleared) {
    Items items;
    fs::create_directories(items.tree / "w");
    ASSERT_TRUE(items.add("w"));
    // Given in any form the system form stands for.
    items.monitor.addIgnoredPath(items.tree.at("w") + u"//ours");
    // Added and removed again, so only "w/ours" stays ignored.
    items.monitor.addIgnoredPath(items.at("w/other"));
    items.monitor.removeIgnoredPath(items.at("w/other"));
    items.write("w/ours");
    items.write("w/other");
    EXPECT_EQ(items.monitor.settled(), (StringSet{"w/other"}));
    // Whatever the program wrote before the clear is still its own.
    items.write("w/ours", "again");
    // The write to "ours" came before the clear and must stay dropped.
    items.monitor.clearIgnoredPaths();
    EXPECT_EQ(items.monitor.settled(), (StringSet{"w/other"}));
    // A write after the clear is reported; "w/other" appears again because no clear() came between
    // the settled() calls.
    items.write("w/ours", "user");
    EXPECT_EQ(items.monitor.settled(), (StringSet{"w/other", "w/ours"}));
}

// A restore in realtime mode into a watched folder, with the monitor
// installed for the operations engine.
class ItemMonitorRestore : public fstest::FileBackupFixture {};

TEST_F(ItemMonitorRestore, RestoredFilesAreNotReportedButALaterWriteIs) {
    write("w/f.txt", "first");
    write("w/sub/g.txt", "second");
    ASSERT_EQ(backup({path("w")}), "ok");
    // The disk now differs from the backup in two ways, so the restore has to write both files.
    write("w/f.txt", "changed");
    fs::remove(tree / "w/sub/g.txt");

    RecordingItemMonitor monitor(tree);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(monitor.addItem(path("w")));
    // Installs the monitor as the ignored-path sink for the restore and removes it on scope exit,
    // even when an assertion leaves the test early.
    const struct Installed {
        explicit Installed(RealtimeIgnoredPaths* monitor) { setRealtimeIgnoredPaths(monitor); }
        ~Installed() { setRealtimeIgnoredPaths(nullptr); }
    } installed(&monitor);
    settings::set<settings::backupmode>(settings::keys::BackupMode, settings::BACKUP_REALTIME,
                                        settings::kCurrentUserProfile);
    RestoreOperation operation(folder, u"alice", {path("w")}, CString(), true,
                               static_cast<LONGLONG>(platform::systemTimeTicks()));
    operation.ignoreReleaseDelayMs = 20;
    EXPECT_EQ(fstest::outcome(operation), "ok");
    EXPECT_EQ(read("w/f.txt"), "first");
    EXPECT_EQ(read("w/sub/g.txt"), "second");
    // The scope has cleared the ignored set by now.
    EXPECT_EQ(monitor.settled(), StringSet{});

    // A user's write after the restore is reported as usual.
    write("w/f.txt", "user");
    EXPECT_EQ(monitor.settled(), (StringSet{"w/f.txt"}));
}

// File types over a fixture drive table: C is the test's home folder, D a
// volume of its own; in each form of drive watch.
class FileTypeMonitoring : public ::testing::TestWithParam<platform::DriveWatchForm> {
protected:
    void SetUp() override {
        if (GetParam() == platform::DriveWatchForm::Fanotify && !platform::fanotifyAvailable())
            GTEST_SKIP() << "fanotify drive watches need root and a kernel with fanotify";
        // The drive watch form is chosen before anything is added.
        items.monitor.setDriveWatchForm(GetParam());
        // HOME points into the tree, so "home" is drive C; the drives variable names the table
        // file written below.
        env.push_back(std::make_unique<testsupport::ScopedEnv>("HOME", (tree / "home").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("BRIMVEL_DRIVES", (tree / "drives").string()));
        fs::create_directories(tree / "home/w");
        fs::create_directories(tree / "d/deep/er");
        // One tab-separated row for drive D, rooted at the tree's "d" folder.
        tree.write("drives", "D\t" + (tree / "d").string() + "\tfixed\tDATA\t\t1000\t400\n");
        // "home/w" is a folder item before file types are turned on, so the tests can watch its
        // watch being handed to the drive.
        ASSERT_TRUE(items.add("home/w"));
        items.monitor.setFilter(new SuffixFilter(".tmp"));
        items.monitor.settled();
    }

    // Turns file types on or off and waits for the worker's set-up; what is
    // kept from then on is the call's and the test's.
    void fileTypes(bool on, const char16_t* list) {
        items.monitor.clear();
        items.monitor.setFileTypeMonitoring(on, list);
        items.monitor.settled();
    }

    // Restored after the monitor has stopped.
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
    Items items;
    // A reference to the tree inside items, bound after items is built.
    const TempTree& tree = items.tree;
};

TEST_P(FileTypeMonitoring, MatchingFilesAnywhereOnADriveAreReported) {
    fileTypes(true, u"jpg|tmp");
    EXPECT_TRUE(items.monitor.fileTypeMonitoringActive());
    EXPECT_TRUE(items.monitor.fileTypeMonitoringAvailable());
    // The fanotify form marks each drive, two here (C and D); the inotify form holds none.
    EXPECT_EQ(items.monitor.watcher().fanotifyDriveCount(), GetParam() == platform::DriveWatchForm::Fanotify ? 2u : 0u);
    // The upper-case .JPG must match "jpg", and a deep folder on D needs no item.
    items.write("d/deep/er/IMG_0001.JPG");
    items.write("d/notes.txt");
    // Reported because "home" is drive C; "jpeg" is expected to count as "jpg".
    items.write("home/loose/pic.jpeg");
    // A folder whose name has a listed extension is not reported.
    fs::create_directories(tree / "d/folder.jpg");
    // Inside a folder item its filter decides, not the type list.
    items.write("home/w/in.tmp");
    items.write("home/w/in.txt");
    // Off the drives nothing counts; a tree moved onto one is seen whole.
    items.write("outside/x.jpg");
    items.write("outside/tree/inner/y.jpg");
    // Moved from off the drives, the whole tree is seen: "inner/y.jpg" is reported though it was
    // written before the move.
    fs::rename(tree / "outside/tree", tree / "d/tree");
    EXPECT_EQ(items.monitor.settled(),
              (StringSet{"d/deep/er/IMG_0001.JPG", "home/loose/pic.jpeg", "home/w/in.txt", "d/tree/inner/y.jpg"}));
}

TEST_P(FileTypeMonitoring, ItemWatchesGiveWayToTheDrivesAndComeBack) {
    items.write("d/f.doc");
    ASSERT_TRUE(items.add("d/f.doc"));
    fileTypes(true, u"jpg");
    // Kept so the list changes below can be shown to add or drop no watches.
    const size_t watches = items.monitor.watcher().watchCount();
    items.write("d/f.doc", "more");
    items.write("d/sib.doc");
    items.write("home/w/x.txt");
    // "d/sib.doc" is neither an item nor a listed type, so it is dropped.
    EXPECT_EQ(items.monitor.settled(), (StringSet{"d/f.doc", "home/w/x.txt"}));
    // The drive's watch tells it, the folder item's own watch is gone.
    EXPECT_TRUE(items.monitor.notifications().count("home:w/x.txt"));
    EXPECT_FALSE(items.monitor.notifications().count("home/w:x.txt"));

    // The same list again changes nothing; a new one only the extensions.
    fileTypes(true, u"jpg");
    EXPECT_TRUE(items.monitor.watchCalls().empty());
    // A new list keeps the same watches: "a.jpg" stops counting and "b.MP3" starts.
    fileTypes(true, u"mp3");
    EXPECT_TRUE(items.monitor.watchCalls().empty());
    EXPECT_EQ(items.monitor.watcher().watchCount(), watches);
    items.write("d/a.jpg");
    items.write("d/b.MP3");
    EXPECT_EQ(items.monitor.settled(), (StringSet{"d/b.MP3"}));

    // Turning types off hands reports back to the item watches: "c.mp3" is dropped, and "home/w"
    // is told by its own watch again.
    fileTypes(false, u"mp3");
    EXPECT_FALSE(items.monitor.fileTypeMonitoringActive());
    items.write("d/c.mp3");
    items.write("home/w/again.txt");
    items.write("d/f.doc", "again");
    EXPECT_EQ(items.monitor.settled(), (StringSet{"home/w/again.txt", "d/f.doc"}));
    EXPECT_TRUE(items.monitor.notifications().count("home/w:again.txt"));
}

TEST_P(FileTypeMonitoring, AVolumeInsideADriveIsWatchedOnlyAsItsOwnDrive) {
    fs::create_directories(tree / "home/mnt/e");
    // E's root lies inside C's home folder; its file must be told only by E's watch, never as a
    // path under C.
    tree.write("drives", "D\t" + (tree / "d").string() + "\tfixed\tDATA\t\t1000\t400\n" +  //
                             "E\t" + (tree / "home/mnt/e").string() + "\tremovable\t\t\t100\t50\n");
    fileTypes(true, u"jpg");
    items.write("home/mnt/e/x.jpg");
    EXPECT_EQ(items.monitor.settled(), (StringSet{"home/mnt/e/x.jpg"}));
    const StringSet told = items.monitor.notifications();
    EXPECT_TRUE(told.count("home/mnt/e:x.jpg"));
    EXPECT_FALSE(told.count("home:mnt/e/x.jpg"));
}

// Only inotify drive watches spend the user's inotify watches.
class InotifyDriveWatches : public FileTypeMonitoring {};

TEST_P(InotifyDriveWatches, ABudgetTooSmallLeavesTheItemWatches) {
    const size_t limit = platform::maxUserWatches();
    ASSERT_GT(limit, 0u);
    // Room for the item's watch and one more: the drives need several.
    items.monitor.setWatchBudgetShare(2.5 / static_cast<double>(limit));
    fileTypes(true, u"jpg");
    // Turning types on fails as a whole: not active, not available, a problem text set, and one
    // watch left, the item's.
    EXPECT_FALSE(items.monitor.fileTypeMonitoringActive());
    EXPECT_FALSE(items.monitor.fileTypeMonitoringAvailable());
    // The walk's watches went; the item's were never touched.
    EXPECT_TRUE(items.monitor.watchCalls().empty());
    EXPECT_FALSE(items.monitor.fileTypeMonitoringProblem().IsEmpty());
    EXPECT_EQ(items.monitor.watcher().watchCount(), 1u);
    items.write("d/x.jpg");
    items.write("home/w/still.txt");
    EXPECT_EQ(items.monitor.settled(), (StringSet{"home/w/still.txt"}));

    // Off and on again with room enough tries anew.
    items.monitor.setWatchBudgetShare(0.5);
    fileTypes(false, u"jpg");
    fileTypes(true, u"jpg");
    EXPECT_TRUE(items.monitor.fileTypeMonitoringAvailable());
    EXPECT_TRUE(items.monitor.fileTypeMonitoringActive());
}

// After an overflow with types on, each item on a watched drive is reported whole: the folder
// "home/w" and the file "d/f.doc".
TEST_P(FileTypeMonitoring, LostChangesOnADriveReportTheItemsOnIt) {
    items.write("d/f.doc");
    ASSERT_TRUE(items.add("d/f.doc"));
    fileTypes(true, u"jpg");
    items.injectOverflow();
    EXPECT_EQ(items.monitor.settled(), (StringSet{"home/w", "d/f.doc"}));
}

// Each file-type test runs once per drive watch form and is named for it.
INSTANTIATE_TEST_SUITE_P(DriveWatchForms, FileTypeMonitoring,
                         ::testing::Values(platform::DriveWatchForm::Inotify, platform::DriveWatchForm::Fanotify),
                         [](const auto& info) {
                             return info.param == platform::DriveWatchForm::Fanotify ? "Fanotify" : "Inotify";
                         });
// Only the Inotify value is given for this suite.
INSTANTIATE_TEST_SUITE_P(DriveWatchForms, InotifyDriveWatches, ::testing::Values(platform::DriveWatchForm::Inotify),
                         [](const auto&) { return "Inotify"; });

}  // namespace
