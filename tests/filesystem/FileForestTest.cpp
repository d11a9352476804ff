// Folders and the file forest across backup runs: what a folder scan
// stores, where a file below a stored folder goes, what a deletion takes
// with it, names that differ only in case, entries that are not files, old
// records from before versioning, and file-type collection paths.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "FileBackupFixture.h"
#include "filesystem/FileBackupItem.h"
#include "filesystem/FileTypeCollectionItem.h"
#include "operations/BackupReport.h"
#include "settings/SettingsTools.h"
#include "shared/ItemKey.h"
#include "shared/SpecialFolders.h"
#include "support/ChildProcess.h"
#include "xml/LangDictionary.h"

namespace fstest {
namespace {

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class FileForest : public FileBackupFixture {
protected:
    // Backs up the paths with a run report; its error lines.
    std::vector<std::string> reportedErrors(const std::vector<CString>& paths) {
        optest::ReportLines report;
        TestBackupRun run(folder, paths);
        run.report = std::make_shared<BackupReport>();
        EXPECT_EQ("ok", outcome(run));
        return report.lines;
    }

    // Folders nested below `relative` until the path is longer than the
    // system takes, made relative to each other; a file at the bottom.
    void makeTooDeep(const std::string& relative) {
        fs::create_directories(tree / relative);
        int folder = open((tree / relative).c_str(), O_RDONLY | O_DIRECTORY);
        const std::string name(200, 'd');
        for (int depth = 0; depth < 25 && folder >= 0; ++depth) {
            ASSERT_EQ(0, mkdirat(folder, name.c_str(), 0755));
            const int below = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(folder);
            folder = below;
        }
        ASSERT_GE(folder, 0);
        const int file = openat(folder, "deep.txt", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        close(file);
        close(folder);
    }

    // Removes such a tree, which paths cannot reach.
    static void removeBelow(int parent, const char* name) {
        const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (folder < 0) {
            unlinkat(parent, name, 0);
            return;
        }
        DIR* listing = fdopendir(dup(folder));
        std::vector<std::string> entries;
        while (const dirent* entry = listing ? readdir(listing) : nullptr)
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                entries.push_back(entry->d_name);
        if (listing) closedir(listing);
        for (const std::string& entry : entries) removeBelow(folder, entry.c_str());
        close(folder);
        unlinkat(parent, name, AT_REMOVEDIR);
    }
};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST_F(FileForest, AFolderScanStoresOnlyNewAndChangedFiles) {
    write("d/a.txt", "a");
    write("d/b.txt", "b");
    setMtime("d/b.txt", 1600000000);
    ASSERT_EQ("ok", backup({path("d")}));
    EXPECT_EQ(2u, chunkFiles().size());

    write("d/b.txt", "b changed");
    write("d/c.txt", "c");
    fs::create_directories(tree / "d/empty");
    ASSERT_EQ("ok", backup({path("d")}));
    EXPECT_EQ(4u, chunkFiles().size());
    EXPECT_EQ(1u, versionTimes(path("d/a.txt")).size());
    EXPECT_EQ(2u, versionTimes(path("d/b.txt")).size());
    EXPECT_EQ(1u, versionTimes(path("d/c.txt")).size());
    const std::vector<std::string> lines = records();
    EXPECT_TRUE(contains(lines, "fldr /d"));
    EXPECT_TRUE(contains(lines, "  filV /d/c.txt"));
    EXPECT_FALSE(contains(lines, "  fldr /d/empty"));

    // Nothing changed: nothing stored.
    ASSERT_EQ("ok", backup({path("d")}));
    EXPECT_EQ(4u, chunkFiles().size());
}

TEST_F(FileForest, AFileBelowAStoredFolderGetsFolderRecordsForEachLevel) {
    write("d/a.txt", "a");
    ASSERT_EQ("ok", backup({path("d")}));
    write("d/s1/s2/n.txt", "new");
    ASSERT_EQ("ok", backup({path("d/s1/s2/n.txt")}));
    const std::vector<std::string> lines = records();
    EXPECT_TRUE(contains(lines, "  fldr /d/s1"));
    EXPECT_TRUE(contains(lines, "    fldr /d/s1/s2"));
    EXPECT_TRUE(contains(lines, "      filV /d/s1/s2/n.txt"));
    EXPECT_FALSE(contains(lines, "filV /d/s1/s2/n.txt"));

    // Restoring the folder brings the new file back with its folders.
    fs::remove_all(tree / "d");
    ASSERT_EQ("ok", restore({path("d")}));
    EXPECT_EQ("new", read("d/s1/s2/n.txt"));
    EXPECT_EQ("a", read("d/a.txt"));
}

// The backup list's documents row names its records with its token. Paths
// inside it named as the file manager names them, expanded, back a changed
// file up in its record and file a new one below the stored folder under
// the token too, where the row's next scan and its restore find them.
TEST_F(FileForest, ExpandedPathsBelowTheDocumentsRowGoIntoItsTokenRecords) {
    write("home/Docs/a.txt", "a");
    write("home/Docs/sub/b.txt", "b");
    ASSERT_EQ("ok", backup({u"%USERPROFILE%"}));
    write("home/Docs/a.txt", "a changed");
    write("home/Docs/sub/deep/n.txt", "new");
    ASSERT_EQ("ok", backup({path("home/Docs/a.txt"), path("home/Docs/sub/deep/n.txt")}));
    EXPECT_TRUE(run->errors.empty()) << run->errors.front().toUtf8();
    EXPECT_EQ(2u, versionTimes(u"%USERPROFILE%/a.txt").size());
    const std::vector<std::string> lines = records();
    EXPECT_TRUE(contains(lines, "    fldr %USERPROFILE%/sub/deep")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(contains(lines, "      filV %USERPROFILE%/sub/deep/n.txt"));

    const size_t chunks = chunkFiles().size();
    ASSERT_EQ("ok", backup({u"%USERPROFILE%"}));
    EXPECT_EQ(chunks, chunkFiles().size()) << "the row's scan stored a file again";
    fs::remove_all(tree / "home/Docs");
    ASSERT_EQ("ok", restore({u"%USERPROFILE%"}));
    EXPECT_EQ("a changed", read("home/Docs/a.txt"));
    EXPECT_EQ("new", read("home/Docs/sub/deep/n.txt"));
}

TEST_F(FileForest, DeletingARecordErasesTheFoldersItEmpties) {
    write("d/a.txt", "a");
    ASSERT_EQ("ok", backup({path("d")}));
    write("d/s1/s2/n.txt", "new");
    ASSERT_EQ("ok", backup({path("d/s1/s2/n.txt")}));

    const CString key =
        ItemKey::join(path("d"), ItemKey::join(path("d/s1"), ItemKey::join(path("d/s1/s2"), path("d/s1/s2/n.txt"))));
    std::vector<CString> deleted;
    ASSERT_EQ("ok", erase({key}, &deleted));
    EXPECT_EQ(1u, deleted.size());
    EXPECT_EQ(std::vector<std::string>({"fldr /d", "  filV /d/a.txt", "    file v"}), records());
}

TEST_F(FileForest, NamesDifferingOnlyInCaseAreTwoItems) {
    write("d/A.txt", "upper");
    write("d/a.txt", "lower");
    write("Docs/x.txt", "Docs");
    write("docs/x.txt", "docs");
    ASSERT_EQ("ok", backup({path("d"), path("Docs"), path("docs")}));
    const std::vector<std::string> lines = records();
    EXPECT_TRUE(contains(lines, "fldr /Docs"));
    EXPECT_TRUE(contains(lines, "fldr /docs"));

    for (const char* name : {"d", "Docs", "docs"}) fs::remove_all(tree / name);
    ASSERT_EQ("ok", restore({path("d"), path("Docs"), path("docs")}));
    EXPECT_EQ("upper", read("d/A.txt"));
    EXPECT_EQ("lower", read("d/a.txt"));
    EXPECT_EQ("Docs", read("Docs/x.txt"));
    EXPECT_EQ("docs", read("docs/x.txt"));
}

TEST_F(FileForest, LinksFifosAndTheStorageItselfAreSkipped) {
    write("d/real.txt", "real");
    fs::create_symlink(tree / "d/real.txt", tree / "d/link.txt");
    fs::create_directory_symlink(tree / "d", tree / "d/loop");
    ASSERT_EQ(0, mkfifo((tree / "d/fifo").c_str(), 0600));
    write("d/pipe|name.txt", "bar");
    TestBackupRun* done = nullptr;
    ASSERT_EQ("ok", backup({path("d")}, &done));
    EXPECT_TRUE(done->errors.empty());
    EXPECT_EQ(std::vector<std::string>({"fldr /d", "  filV /d/real.txt", "    file v"}), records());
}

// Each folder that held links, FIFOs or sockets adds their count to the run
// report, as no error and without their names; one selected on its own is
// named as an error.
TEST_F(FileForest, SkippedEntriesAreCountedPerFolderAndNamedOnlyWhenSelected) {
    write("d/real.txt", "real");
    fs::create_symlink(tree / "d/real.txt", tree / "d/link.txt");
    fs::create_directory_symlink(tree / "d", tree / "d/loop");
    ASSERT_EQ(0, mkfifo((tree / "d/fifo").c_str(), 0600));
    write("d/sub/ok.txt", "ok");
    // Bound through the folder's descriptor: the tree's path may be longer
    // than a socket address takes.
    const int sub = open((tree / "d/sub").c_str(), O_RDONLY | O_DIRECTORY);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/socket", sub);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    close(listener);
    close(sub);
    write("d/sub/deeper/plain.txt", "plain");
    write("e/target.txt", "target");
    fs::create_symlink(tree / "e/target.txt", tree / "e/link");
    ASSERT_EQ(0, mkfifo((tree / "e/fifo").c_str(), 0600));

    optest::ReportLines report;
    {
        TestBackupRun run(folder, {path("d"), path("e/link"), path("e/fifo")});
        run.report = std::make_shared<BackupReport>();
        ASSERT_EQ("ok", outcome(run));
    }
    const CString text = CLangDictionary::Translate(u"MsgSpecialEntriesSkipped");
    EXPECT_EQ(std::vector<std::string>({(path("d") + u": " + FormatString(text, 3)).toUtf8(),
                                        (path("d/sub") + u": " + FormatString(text, 1)).toUtf8()}),
              report.notes);
    ASSERT_EQ(2u, report.lines.size());
    EXPECT_TRUE(startsWith(report.lines[0], path("e/link").toUtf8() + ": ")) << report.lines[0];
    EXPECT_TRUE(startsWith(report.lines[1], path("e/fifo").toUtf8() + ": ")) << report.lines[1];
    EXPECT_TRUE(contains(records(), "    filV /d/sub/ok.txt"));
}

// The count's note names the folder on the disk that held the entries, also
// below a folder selected through the documents token, and again on a run
// that finds the folders in the storage already.
TEST_F(FileForest, SkippedEntriesNoteNamesTheFolderThatHeldThem) {
    const CString documents = getMyDocumentsPath();
    const std::string docs = documents.toUtf8();
    fs::create_directories(docs + "/sub");
    std::ofstream(docs + "/top.txt") << "top";
    std::ofstream(docs + "/sub/ok.txt") << "ok";
    ASSERT_EQ(0, mkfifo((docs + "/sub/fifo").c_str(), 0600));
    fs::create_symlink(docs + "/top.txt", docs + "/sub/link");
    fs::create_symlink(docs + "/sub", docs + "/sublink");
    const CString text = CLangDictionary::Translate(u"MsgSpecialEntriesSkipped");
    const std::vector<std::string> expected = {(documents + u": " + FormatString(text, 1)).toUtf8(),
                                               (documents + u"/sub: " + FormatString(text, 2)).toUtf8()};
    for (const char* run : {"first", "second"}) {
        optest::ReportLines report;
        TestBackupRun backupRun(folder, {u"%USERPROFILE%"});
        backupRun.report = std::make_shared<BackupReport>();
        ASSERT_EQ("ok", outcome(backupRun)) << run;
        EXPECT_EQ(expected, report.notes) << run;
        EXPECT_TRUE(report.lines.empty()) << run;
    }
}

// What a scan cannot enter is not backed up, and the run report lists it.
TEST_F(FileForest, AFolderTooDeepForTheSystemIsReported) {
    write("long/top.txt", "top");
    makeTooDeep("long");
    const std::vector<std::string> lines = reportedErrors({path("long")});
    const int root = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    removeBelow(root, "long");
    close(root);
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(startsWith(lines[0], path("long/" + std::string(200, 'd')).toUtf8())) << lines[0];
    EXPECT_TRUE(contains(records(), "  filV /long/top.txt"));
}

TEST_F(FileForest, AFolderThatCannotBeReadIsReported) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    write("data/ok.txt", "ok");
    write("data/locked/secret.txt", "secret");
    testsupport::giveToTestUser(tree.root());
    fs::permissions(tree / "data/locked", fs::perms::none);
    const auto result = testsupport::runAsTestUser([&] {
        const std::vector<std::string> lines = reportedErrors({path("data")});
        for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
        _exit(lines.size() == 1 && startsWith(lines[0], path("data/locked").toUtf8() + ": ") ? 0 : 1);
    });
    fs::permissions(tree / "data/locked", fs::perms::owner_all);
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_TRUE(contains(records(), "  filV /data/ok.txt"));
}

TEST_F(FileForest, TheStorageFolderOnTheTargetIsNotScanned) {
    // Drive E is the test tree's mnt/usb; the storage lies directly in it.
    settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                settings::kCurrentUserProfile);
    settings::set<CString>(settings::keys::DriveName, u"E", settings::kCurrentUserProfile);
    folder = std::make_shared<testsupport::TestFolderDevice>(path("mnt/usb"));
    services.target = folder;
    write("mnt/usb/doc.txt", "doc");
    write("mnt/usb/sub/Brimvel.Storage/kept.txt", "not the storage");
    // The second run finds the storage the first one made.
    ASSERT_EQ("ok", backup({path("mnt/usb")}));
    ASSERT_EQ("ok", backup({path("mnt/usb")}));
    const std::vector<std::string> lines = records();
    EXPECT_TRUE(contains(lines, "  filV /mnt/usb/doc.txt"));
    EXPECT_TRUE(contains(lines, "      filV /mnt/usb/sub/Brimvel.Storage/kept.txt"));
    EXPECT_EQ(0, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                  return line.find("/mnt/usb/Brimvel.Storage") != std::string::npos;
              }));
}

TEST_F(FileForest, ASelectionAlreadyScannedInThisRunIsStoredOnce) {
    write("d/a.txt", "a");
    ASSERT_EQ("ok", backup({path("d"), path("d/a.txt")}));
    EXPECT_EQ(1u, chunkFiles().size());
    write("e/b.txt", "b");
    ASSERT_EQ("ok", backup({path("e/b.txt"), path("e")}));
    EXPECT_EQ(2u, chunkFiles().size());
    EXPECT_EQ(1u, versionTimes(path("e/b.txt")).size());

    // A file stored on its own, then selected with its new folder.
    write("e/b.txt", "b changed");
    write("e/c.txt", "c");
    ASSERT_EQ("ok", backup({path("e/b.txt"), path("e")}));
    EXPECT_EQ(2u, versionTimes(path("e/b.txt")).size());
    const std::vector<std::string> lines = records();
    EXPECT_TRUE(contains(lines, "filV /e/b.txt"));
    EXPECT_TRUE(contains(lines, "  filV /e/c.txt"));
    ASSERT_EQ("ok", backup({path("e"), path("e/b.txt")}));
    EXPECT_EQ(2u, versionTimes(path("e/b.txt")).size());
}

// A file stored on its own moves below its folder when the folder is first
// stored.
TEST_F(FileForest, AFolderAdoptsTheTopLevelRecordsOfItsFiles) {
    write("f/a.txt", "a");
    write("f/b.txt", "b");
    ASSERT_EQ("ok", backup({path("f/a.txt")}));
    ASSERT_EQ("ok", backup({path("f")}));
    const std::vector<std::string> lines = records();
    EXPECT_TRUE(contains(lines, "fldr /f"));
    EXPECT_TRUE(contains(lines, "  filV /f/a.txt"));
    EXPECT_FALSE(contains(lines, "filV /f/a.txt"));
    EXPECT_EQ(1u, versionTimes(path("f/a.txt")).size());
    fs::remove_all(tree / "f");
    ASSERT_EQ("ok", restore({path("f")}));
    EXPECT_EQ("a", read("f/a.txt"));
    EXPECT_EQ("b", read("f/b.txt"));
}

// A "file" record from before versioning, at the top level, with a copy
// stored somewhere.
class OldFileRecord : public FileForest {
protected:
    void writeOldRecord(const CString& file) {
        write("seed.txt", "seed");
        ASSERT_EQ("ok", backup({path("seed.txt")}));
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(folder, u"alice"), 1);
        FileBackupItem old(file, nullptr);
        old.size = 3;
        old.lastWriteTime = platform::fileTimeFromTimeT(1400000000);
        old.firstChunk = new FileChunk;
        old.firstChunk->location.fileName = u"old.c";
        old.firstChunk->md5Hash = u"00";
        index.insert(index.root(), &old);
    }
};

TEST_F(OldFileRecord, AChangedFileBecomesAVersionedItemWithTheOldCopyAsOldestVersion) {
    write("o.txt", "new content");
    writeOldRecord(path("o.txt"));
    TestBackupRun* done = nullptr;
    ASSERT_EQ("ok", backup({path("o.txt")}, &done));
    EXPECT_EQ(std::vector<ULONGLONG>({0, done->getCreated()}), versionTimes(path("o.txt")));
    const std::vector<std::string> lines = records();
    EXPECT_TRUE(contains(lines, "filV /o.txt"));
    EXPECT_FALSE(contains(lines, "file /o.txt"));
}

TEST_F(OldFileRecord, AnUnchangedFileIsLeftAsItWas) {
    write("o.txt", "old");
    setMtime("o.txt", 1400000000);
    writeOldRecord(path("o.txt"));
    ASSERT_EQ("ok", backup({path("o.txt")}));
    EXPECT_TRUE(contains(records(), "file /o.txt"));
}

// Stands in for the file-type collection: notes the files handed to it.
class TestFileTypeCollection : public FileTypeCollectionItem {
public:
    explicit TestFileTypeCollection(BackupStorageInfo* owner, std::vector<CString>* added)
        : FileTypeCollectionItem(owner), added_(added) {}
    DWORD getType() const override { return FileTypeCollectionType; }
    void takeFilesFromForest() override { fromForest = true; }
    bool addFile(const CString& file, BackupOperation*) override {
        added_->push_back(file);
        return fromForest;
    }
    void backup(BackupOperation*, iterator) override {}
    void restore(RestoreOperation*, iterator) override {}
    void forEachChunk(ChunkOperation*, iterator) override {}
    bool update(iterator) override { return true; }
    bool isStored() override { return false; }
    void serialize(Serializer*) override {}
    using BackupItem::serialize;
    HICON getIcon() override { return nullptr; }

    bool fromForest = false;

private:
    std::vector<CString>* added_;
};

TEST_F(FileForest, FileTypePathsGoToTheCollectionUnlessAStoredFolderCoversThem) {
    std::vector<CString> added;
    setFileTypeCollectionMaker([&](BackupStorageInfo* owner) { return new TestFileTypeCollection(owner, &added); });
    write("d/a.doc", "a");
    write("loose/b.doc", "b");
    ASSERT_EQ("ok", backup({path("d")}));
    TestBackupRun* done = nullptr;
    ASSERT_EQ("ok", backup({ItemKey::join(u"||///FTC/", path("d/a.doc")),
                            ItemKey::join(u"||///FTC/", path("loose/b.doc")), u"||///FTC/|*"},
                           &done));
    setFileTypeCollectionMaker(nullptr);
    EXPECT_EQ(std::vector<CString>{path("loose/b.doc")}, added);
    EXPECT_EQ(std::vector<bool>({true, true, true}), done->results);
}

}  // namespace
}  // namespace fstest
