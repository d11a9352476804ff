// Whole backups of a generated tree onto a disk storage and restores of it
// into other folders: the newest state and a state chosen by date, after
// incremental and differential runs, for every cipher with and without
// compression; files that vanish or are cut while the store runs; the run's
// report, which only its user may read and which counts what the run stored;
// and versions turned on by config.ini on an account that started without.
#include <sys/stat.h>

#include <cstdio>

#include "DiskBackupFixture.h"
#include "OperationTestSupport.h"
#include "operations/OperationQueue.h"
#include "operations/WindowRuns.h"
#include "platform/files/Folders.h"
#include "platform/time/FileTime.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "support/ChildProcess.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestData.h"
#include "support/TestEnvironment.h"
#include "xml/LangDictionary.h"

namespace {

using namespace optest;

class BackupEndToEndTest : public DiskBackupFixture {};

TEST_F(BackupEndToEndTest, GeneratedTreeRestoresNewestAndByDateForEveryCipher) {
    const std::string big = testsupport::noise(20 * 1000 * 1000, 7);
    int n = 0;
    for (const CString cipher : {u"", u"AES", u"FastAES"}) {
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(cipher.toUtf8() + (compress ? " compressed" : ""));
            const std::string run = "run" + std::to_string(++n);
            const std::string src = run + "/src";
            useDisk(run + "/disk");
            setVersions(settings::VERSION_CONTROL_INCREMENTAL, 10);

            put(src + "/docs/readme.txt", std::string(5000, 'r') + "readme");
            put(src + "/docs/deep/er/still/nested.bin", testsupport::noise(3000, 2));
            put(src + "/with space/a file.txt", "spaces");
            put(src + "/Ünïcödé/файл.txt", "cyrillic");
            put(src + "/日本/名前.dat", "japanese");
            put(src + "/empty.txt", "");
            put(src + "/big.bin", big);
            put(src + "/gone later.txt", "deleted after the first run");
            put(src + "/change.txt", "first");
            fs::create_directories(tree / src / "empty folder");
            fs::create_symlink("docs/readme.txt", tree / src / "link");
            ASSERT_EQ(0, mkfifo((tree / src / "fifo").c_str(), 0600));
            Files first = filesBelow(tree / src);

            ULONGLONG t1 = 0, t2 = 0, t3 = 0;
            ASSERT_EQ(backup(src, cipher, compress, &t1), "ok");

            // Incremental: a change, a new file, a deleted one.
            put(src + "/change.txt", "second version");
            put(src + "/new.txt", "added");
            fs::remove(tree / src / "gone later.txt");
            Files second = filesBelow(tree / src);
            ASSERT_EQ(backup(src, cipher, compress, &t2), "ok");

            // Differential on top of the same storage.
            setVersions(settings::VERSION_CONTROL_DIFFERENTIAL, 10);
            put(src + "/change.txt", "third");
            put(src + "/docs/readme.txt", "rewritten");
            Files third = filesBelow(tree / src);
            ASSERT_EQ(backup(src, cipher, compress, &t3), "ok");

            ASSERT_EQ(restore(src, run + "/newest", t3 + 1), "ok");
            third["gone later.txt"] = first["gone later.txt"];
            EXPECT_EQ(filesBelow(tree / run / "newest"), third);
            EXPECT_FALSE(hasFolder(tree / run / "newest", "empty folder"));
            EXPECT_FALSE(fs::exists(fs::symlink_status(tree / run / "newest" / "link")));
            EXPECT_FALSE(fs::exists(fs::symlink_status(tree / run / "newest" / "fifo")));

            ASSERT_EQ(restore(src, run + "/first", t1), "ok");
            EXPECT_EQ(filesBelow(tree / run / "first"), first);

            ASSERT_EQ(restore(src, run + "/second", t2 + 1), "ok");
            second["gone later.txt"] = first["gone later.txt"];
            EXPECT_EQ(filesBelow(tree / run / "second"), second);
            fs::remove_all(tree / run);
        }
    }
}

// The target as the main window gives it: the root of a removable volume of
// the drive table ("E:\\"). Small files still fit where little room is left
// beyond the volume's reserve, and come back byte for byte; a volume with no
// room beyond it fails the run. No run ends "ok" naming chunks the device
// never kept.
TEST_F(BackupEndToEndTest, DriveTableVolumeTakesTheRunOrFailsIt) {
    struct Row {
        const char* name;
        const char* totalAndFree;
        bool fits;
    };
    const Row rows[] = {
        {"room to spare", "100000000000\t50000000000", true},
        {"free just above the reserve", "100000000000\t32100000", true},
        {"tiny volume", "100\t50", true},
        {"free at the reserve", "100000000000\t32000000", false},
    };
    const testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (tree / "drives").string());
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string run = "run" + std::to_string(++n);
        fs::create_directories(tree / run / "usb");
        std::ofstream(tree / "drives") << "E\t" << (tree / run / "usb").string() << "\tremovable\tSTICK\t1\t"
                                       << row.totalAndFree << "\n";
        disk = std::make_shared<SimpleDevice>(u"E:\\");
        services.target = disk;
        put(run + "/src/a.txt", "alpha");
        put(run + "/src/deep/b.txt", "bravo");
        put(run + "/src/empty.txt", "");
        const Files stored = filesBelow(tree / run / "src");

        const std::string result = backup(run + "/src", u"AES", true);
        if (!row.fits) {
            EXPECT_EQ(result, CLangDictionary::Translate(u"MsgNotEnoughSpace").toUtf8());
            continue;
        }
        ASSERT_EQ(result, "ok");
        fs::remove_all(tree / run / "src");
        ASSERT_EQ(restore(run + "/src", run + "/out", platform::systemTimeTicks()), "ok");
        EXPECT_EQ(filesBelow(tree / run / "out"), stored);
    }
}

TEST_F(BackupEndToEndTest, FileRemovedBetweenScanAndStoreKeepsItsOnlyVersion) {
    useDisk("disk");
    setVersions(settings::VERSION_CONTROL_INCREMENTAL, 1);
    put("src/stays.txt", "stays");
    put("src/vanishes.txt", "version one");
    ASSERT_EQ(backup("src", u"AES", true), "ok");

    put("src/vanishes.txt", "version two, never stored");
    put("src/stays.txt", "stays, changed");
    StatusSink sink;
    const CString writing = CLangDictionary::Translate(u"MsgWriting");
    sink.onText = [&](const CString& text) {
        if (text == writing) fs::remove(tree / "src" / "vanishes.txt");
    };
    ASSERT_EQ(backup("src", u"AES", true, nullptr, &sink), "ok");
    ASSERT_FALSE(fs::exists(tree / "src" / "vanishes.txt"));

    ASSERT_EQ(restore("src", "out", platform::systemTimeTicks()), "ok");
    EXPECT_EQ(filesBelow(tree / "out"), (Files{{"stays.txt", "stays, changed"}, {"vanishes.txt", "version one"}}));
}

// A file cut short after its scan is not stored as the prefix it still has:
// the item fails, is counted, and keeps the version stored before. (A file
// cut between two reads of one store fails its source's read: see
// VSSFileSource.AFileCutBetweenTwoReadsFailsTheSecond.)
TEST_F(BackupEndToEndTest, FileCutAfterItsScanKeepsItsPreviousVersion) {
    useDisk("disk");
    const std::string first = testsupport::noise(2 * 1000 * 1000, 1);
    put("src/cut.bin", first);
    put("src/other.txt", "other");
    ASSERT_EQ(backup("src", u"AES", true), "ok");

    put("src/cut.bin", testsupport::noise(2 * 1000 * 1000, 2));
    put("src/other.txt", "other, changed");
    const CString writing = CLangDictionary::Translate(u"MsgWriting");
    bool cut = false;
    StatusSink sink;
    sink.onText = [&](const CString& text) {
        if (text != writing || cut) return;
        cut = true;
        fs::resize_file(tree / "src/cut.bin", 100 * 1000);
    };
    report = std::make_shared<BackupReport>();
    ASSERT_EQ(backup("src", u"AES", true, nullptr, &sink), "ok");
    ASSERT_TRUE(cut);
    EXPECT_EQ(report->getErrorCount(), 1u);

    ASSERT_EQ(restore("src", "out", platform::systemTimeTicks()), "ok");
    const Files restored = filesBelow(tree / "out");
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored.at("cut.bin").size(), first.size());
    EXPECT_TRUE(restored.at("cut.bin") == first);
    EXPECT_EQ(restored.at("other.txt"), "other, changed");
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The history log and the run reports name the user's files: after a run
// the report and the log are the user's alone, in folders that are the
// user's alone from the program's data folder down, also where an earlier
// version left those folders open to others.
TEST_F(BackupEndToEndTest, TheRunReportIsTheUsersAlone) {
    useDisk("disk");
    put("src/a.txt", "a");
    const fs::path data = platform::folders::appData().toUtf8();
    const mode_t umaskBefore = umask(022);
    for (const bool earlierVersion : {false, true}) {
        const char* what = earlierVersion ? "folders an earlier version left open" : "a first run";
        if (earlierVersion) {
            fs::create_directories(data / "Logs");
            fs::permissions(data, fs::perms(0755), fs::perm_options::replace);
            fs::permissions(data / "Logs", fs::perms(0755), fs::perm_options::replace);
        }
        OperationQueue queue;
        auto* operation = new BackupOperation(disk, u"alice", {tree.at("src")}, false, false, u"AES", u"pw", nullptr);
        operation->waitBeforeRetry = [](DWORD) {};
        operation->report = std::make_shared<BackupReport>();
        queue.queueOperation(operation);
        queue.startOperationThread();
        queue.waitOperationsDone();
        queue.stopOperationThread();
        EXPECT_EQ(queue.popOperationError(), u"") << what;

        const fs::path report = data / "Logs" / ("log" + std::to_string(lastReportId.load()) + ".html");
        ASSERT_TRUE(fs::is_regular_file(report)) << what;
        EXPECT_EQ(modeOf(report), 0600u) << what;
        EXPECT_EQ(modeOf(data / "Logs" / "general.xml"), 0600u) << what;
        EXPECT_EQ(modeOf(data / "Logs"), 0700u) << what;
        EXPECT_EQ(modeOf(data), 0700u) << what;
        fs::remove_all(data);
    }
    umask(umaskBefore);
}

// An account that started once without config.ini, then the README's road:
// "Incremental=2" in "[Modes support]" of config.ini. At the next start the
// settings show the README's four versions, and two backups with a change
// between, as the main window queues them, keep both versions by date.
TEST_F(BackupEndToEndTest, VersionsComeOnAsTheReadmeSaysOnAnAccountThatStartedWithoutThem) {
    using namespace settings;
    // A program start up to the log-on of alice, as the main window does it.
    const auto start = [] {
        settings::shutdown();
        bool created = false;
        ASSERT_TRUE(initialize(created));
        loadModesSupport();
        ASSERT_TRUE(loadUserProfile(u"alice", true));
        applyModesSupport();
        ASSERT_TRUE(saveUserProfile(u"alice"));
    };
    details::ProfileManager::check()->remove(u"alice");
    fs::remove(tree / "system/config.ini");
    ASSERT_NO_FATAL_FAILURE(start());
    tree.write("system/config.ini", "[Modes support]\nIncremental=2\n");
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(get<int>(keys::MaxStoredVersions, kCurrentUserProfile), 4);

    useDisk("disk");
    ULONGLONG created = 130000000000000000ULL;
    const auto backUp = [&] {
        const std::unique_ptr<backup::OperationsPack> pack =
            backup::makeBackupPack(disk, u"alice", {tree.at("src")}, false, ++created);
        return outcome(*pack);
    };
    put("src/report.txt", "the first version");
    ASSERT_EQ(backUp(), "ok");
    const ULONGLONG first = platform::systemTimeTicks();
    put("src/report.txt", "the second, longer version");
    ASSERT_EQ(backUp(), "ok");
    const ULONGLONG second = platform::systemTimeTicks();
    for (const auto& [when, content] : {std::pair{first, "the first version"}, {second, "the second, longer version"}}) {
        const std::string out = when == first ? "first" : "second";
        fs::create_directories(tree / out);
        const std::unique_ptr<RestoreOperation> restore = backup::makeRestoreOperation(
            disk, u"alice", {tree.at("src")}, tree.at(out), static_cast<LONGLONG>(when));
        restore->ignoreReleaseDelayMs = 0;
        ASSERT_EQ(outcome(*restore), "ok");
        EXPECT_EQ(filesBelow(tree / out), (Files{{"report.txt", content}}));
    }
}

// The stored chunk files below a storage folder.
size_t chunkFiles(const fs::path& storage) {
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(storage))
        if (entry.is_regular_file() && entry.path().extension() == ".c") ++count;
    return count;
}

// Three changed files and a fourth the user may not read, skipped when the
// run asks: the report names the three the run stored and the one error,
// as a user runs it (one without the right to read every file).
TEST_F(BackupEndToEndTest, TheRunReportCountsTheFilesStoredAndTheFilesThatFailed) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    useDisk("disk");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "locked.txt"}) put(std::string("src/") + name, "first");
    ASSERT_EQ(backup("src", u"AES", true), "ok");
    const size_t before = chunkFiles(tree / "disk");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "locked.txt"})
        put(std::string("src/") + name, "second, longer");
    testsupport::giveToTestUser(tree.root());
    fs::permissions(tree / "src/locked.txt", fs::perms::none);
    const fs::path logs = fs::path(platform::folders::appData().toUtf8()) / "Logs";

    const testsupport::ChildResult result = testsupport::runAsTestUser([&] {
        testsupport::ScriptedMessageBoxService boxes;
        ScopedBoxService shown(boxes);
        boxes.answer(2);  // Skip
        StatusSink sink;
        OperationQueue queue;
        auto* operation = new BackupOperation(disk, u"alice", {tree.at("src")}, false, true, u"AES", u"pw", nullptr);
        operation->waitBeforeRetry = [](DWORD) {};
        operation->sink = &sink;
        operation->report = std::make_shared<BackupReport>();
        queue.queueOperation(operation);
        queue.startOperationThread();
        queue.waitOperationsDone();
        queue.stopOperationThread();
        const CString error = queue.popOperationError();
        std::fprintf(stderr, "%s\n", error.toUtf8().c_str());
        _exit(error.IsEmpty() ? 0 : 1);
    });
    fs::permissions(tree / "src/locked.txt", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(0, result.exitCode) << result.err;
    ASSERT_EQ(chunkFiles(tree / "disk") - before, 3u);

    std::string report = fileBytes(CString::fromUtf8((logs / "log0.html").string()));
    std::erase(report, '\0');
    EXPECT_NE(report.find("Items backed up:&nbsp;</td><td class='rht'>3</td>"), std::string::npos) << report;
    EXPECT_NE(report.find("Errors:&nbsp;</td><td class='rht_red'>1</td>"), std::string::npos) << report;
    EXPECT_NE(report.find(tree.at("src/locked.txt").toUtf8() + ": "), std::string::npos) << report;
}

}  // namespace
