// The backup operation around the items: which selected paths it scans and
// in what order, the set it continues or starts, what it offers to delete,
// what it reports, and which superseded chunk files it deletes.
#include <gtest/gtest.h>

#include "OperationTestSupport.h"
#include "backup/BackupInputSource.h"
#include "devices/SimpleDevice.h"
#include "filesystem/FileBackupFixture.h"
#include "operations/BackupOperation.h"
#include "platform/errors/LastError.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "support/ScriptedMessageBoxService.h"
#include "xml/LangDictionary.h"

namespace {

using optest::outcome;
using optest::RecordingSink;
using optest::ScopedBoxService;
namespace fs = std::filesystem;

// Exposes what BackupOperation keeps protected: the selection as reordered, the text of skipped
// paths, and chooseBackupSet. The user is fixed to "alice", and the filter is optional.
class ProbeBackup : public BackupOperation {
public:
    ProbeBackup(std::shared_ptr<Device> device, const std::vector<CString>& paths,
                std::unique_ptr<ExtBackupFilter> filter = nullptr)
        : BackupOperation(std::move(device), u"alice", paths, false, false, CString(), CString(), std::move(filter)) {
        // Retries wait nothing here, so a test with a failing storage does not sleep.
        waitBeforeRetry = [](DWORD) {};
    }
    using BackupOperation::chooseBackupSet;
    const std::vector<CString>& paths() const { return selectedPaths; }
    const CString& skipped() const { return skippedText; }
};

// isCoveredBy(path, other) is true when path equals other or lies below it at a separator.
// "/database" is not below "/data". Doubled and trailing slashes don't matter. Case does matter. A
// backslash is no separator here. "/" covers "/a".
TEST(BackupCoverage, PathsCoverThemselvesAndWhatLiesBelowThemExactly) {
    struct Row {
        const char16_t* path;
        const char16_t* other;
        bool covered;
    };
    const Row rows[] = {
        {u"/data/sub", u"/data", true},         {u"/data", u"/data", true},
        {u"/data//sub", u"/data/", true},       {u"/data/sub/x", u"//data", true},
        {u"/database", u"/data", false},        {u"/data", u"/data/sub", false},
        {u"/Data/sub", u"/data", false},        {u"/data\\sub", u"/data", false},
        {u"///FTC/docs", u"///FTC/docs", true}, {u"/a", u"/", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(CString(row.path).toUtf8() + " by " + CString(row.other).toUtf8());
        EXPECT_EQ(BackupOperation::isCoveredBy(row.path, row.other), row.covered);
    }
}

class BackupOperationTest : public fstest::FileBackupFixture {
protected:
    void TearDown() override {
        // Empty makers replace the ones the tests register, since those capture a test's locals
        // and must not outlive it.
        registerPathItemMaker(u"///FTC/", {});
        registerPathItemMaker(u"///O/", {});
        FileBackupFixture::TearDown();
    }

    std::string runBackup(BackupOperation& operation) {
        const std::string result = outcome(operation);
        // The index the run left loaded is closed before the test reads the storage.
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        return result;
    }

    // Top-level records of the index.
    std::vector<std::string> topRecords() {
        std::vector<std::string> top;
        // A line that starts with a space is a nested record and is left out.
        for (const std::string& line : records())
            if (line.rfind(' ', 0) != 0) top.push_back(line);
        return top;
    }
};

TEST_F(BackupOperationTest, CoveredPathIsLeftToTheOuterOneAndTheFileCategoryComesLast) {
    write("data/sub/a.txt", "a");
    write("data/b.txt", "b");
    std::vector<std::pair<CString, int>> categoryScans;
    // The selection is given as category token, inner folder, outer folder. After the run the
    // paths stay in that order except the token, which moves to the end. The maker records the
    // item position at its call and throws, yet the run still ends "ok". The position 2 shows the
    // token is scanned third.
    ProbeBackup operation(folder, {u"///FTC/Docs", path("data/sub"), path("data")});
    registerPathItemMaker(u"///FTC/", [&](const CString& selected, BackupStorageInfo*) -> BackupItem* {
        categoryScans.emplace_back(selected, operation.getCurrentItem());
        throw CEasyException(u"no collection here", false);
    });
    ASSERT_EQ(runBackup(operation), "ok");
    EXPECT_EQ(operation.paths(), (std::vector<CString>{path("data/sub"), path("data"), u"///FTC/Docs"}));
    ASSERT_EQ(categoryScans.size(), 1u);
    EXPECT_EQ(categoryScans[0].second, 2);
    // Only the outer folder has a record of its own; the inner one lies in it.
    EXPECT_EQ(topRecords(), std::vector<std::string>{"fldr /data"});
    // Two chunks, for a.txt and b.txt: the inner folder's file is stored once, under the outer
    // folder.
    EXPECT_EQ(chunkFiles().size(), 2u);
}

TEST_F(BackupOperationTest, OfEqualSelectionsTheFirstIsBackedUp) {
    write("data/a.txt", "a");
    // "data/" with its trailing slash equals "data", so all three selections are one item and are
    // stored once.
    ProbeBackup operation(folder, {path("data"), path("data"), path("data/")});
    ASSERT_EQ(runBackup(operation), "ok");
    EXPECT_EQ(topRecords(), std::vector<std::string>{"fldr /data"});
    EXPECT_EQ(chunkFiles().size(), 1u);
}

// Four folders hold only a pdf and one holds a doc, under a "doc" filter. The first three
// turned-down paths each get a leading newline. The fourth is replaced by "..." appended right
// after the third. One message carries that list, and only y.doc is stored.
TEST_F(BackupOperationTest, FilteredPathsAreListedThreeThenAnEllipsis) {
    std::vector<CString> selection;
    for (const std::string name : {"p1", "p2", "p3", "p4"}) {
        write(name + "/x.pdf", "pdf");
        selection.push_back(path(name));
    }
    write("keep/y.doc", "doc");
    selection.push_back(path("keep"));
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService installed(boxes);
    RecordingSink sink;
    ProbeBackup operation(folder, selection, std::make_unique<ExtBackupFilter>(u"doc"));
    operation.sink = &sink;
    ASSERT_EQ(runBackup(operation), "ok");
    const CString listed = u"\n" + path("p1") + u"\n" + path("p2") + u"\n" + path("p3") + u"...";
    EXPECT_EQ(operation.skipped(), listed);
    std::vector<platform::MessageBoxRequest> shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, FormatString(CLangDictionary::Translate(u"MsgItemSkipped"), listed));
    EXPECT_EQ(chunkFiles().size(), 1u);
}

// skippedText keeps the "%USERPROFILE%" token as selected, while the message shows the translated
// MsgMyDocs name in its place.
TEST_F(BackupOperationTest, DocumentsFolderTokenIsShownByItsName) {
    tree.write("home/Docs/papers/x.pdf", "pdf");
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService installed(boxes);
    RecordingSink sink;
    ProbeBackup operation(folder, {u"%USERPROFILE%/papers"}, std::make_unique<ExtBackupFilter>(u"doc"));
    operation.sink = &sink;
    ASSERT_EQ(runBackup(operation), "ok");
    EXPECT_EQ(operation.skipped(), u"\n%USERPROFILE%/papers");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, FormatString(CLangDictionary::Translate(u"MsgItemSkipped"),
                                                  u"\n" + CLangDictionary::Translate(u"MsgMyDocs") + u"/papers"));
}

// The second run finds nothing changed. The item's progress event reads "0/0", and the total that
// follows right after reads "0/0" as well. No new chunk is stored.
TEST_F(BackupOperationTest, AnUnchangedItemIsReportedAsZeroOfZero) {
    write("data/a.txt", "a");
    ProbeBackup first(folder, {path("data")});
    ASSERT_EQ(runBackup(first), "ok");
    RecordingSink sink;
    ProbeBackup second(folder, {path("data")});
    second.sink = &sink;
    second.silent = 1;
    ASSERT_EQ(runBackup(second), "ok");
    const std::vector<std::string> events = sink.events();
    const auto item = std::find(events.begin(), events.end(), "progress " + path("data").toUtf8() + " 0/0");
    ASSERT_NE(item, events.end());
    ASSERT_NE(std::next(item), events.end());
    EXPECT_EQ(*std::next(item), "progress %TOTAL% 0/0");
    EXPECT_EQ(chunkFiles().size(), 1u);
}

TEST_F(BackupOperationTest, RunIsRecordedInTheProfile) {
    write("data/a.txt", "a");
    // LastBackupTime is set to 0 first, so the check can only pass on a time the run wrote.
    settings::set<CTime>(settings::keys::LastBackupTime, CTime(0), settings::kCurrentUserProfile);
    ProbeBackup operation(folder, {path("data")});
    const time_t before = CTime::GetCurrentTime().GetTime();
    ASSERT_EQ(runBackup(operation), "ok");
    EXPECT_GE(settings::get<CTime>(settings::keys::LastBackupTime, settings::kCurrentUserProfile).GetTime(), before);
    EXPECT_EQ(settings::get<CString>(settings::keys::LastBackupPath, settings::kCurrentUserProfile),
              settings::tools::GetTargetPath(settings::kCurrentUserProfile));
}

// Stored files left by an earlier set on a disk target without an index.
class DeletePreviousTest : public BackupOperationTest {
protected:
    // A disk target holds one stored chunk for alice and no index, as an earlier set would leave
    // it. The source folder gets one file.
    void SetUp() override {
        BackupOperationTest::SetUp();
        fs::create_directories(tree / "disk");
        disk = std::make_shared<SimpleDevice>(tree.at("disk"));
        services.target = disk;
        disk->open(nullptr);
        disk->createUserStorage(u"alice");
        MemoryInputSource chunk(reinterpret_cast<const BYTE*>("old"), 3);
        disk->storeFile(&chunk, u"0123456789abcdef.c", nullptr, nullptr, {FilesFolder, u"alice"}, nullptr);
        write("data/a.txt", "a");
    }
    std::vector<CString> storedFiles() { return names(*disk, {FilesFolder, u"alice"}); }
    CString indexFile() { return StorageInfoOperation::getIndexFilePath(disk, u"alice"); }

    std::shared_ptr<SimpleDevice> disk;
};

TEST_F(DeletePreviousTest, OkDeletesTheOldFilesAndCancelKeepsThem) {
    // Declined (MSG_RESULT_SECOND) comes first, then accepted (MSG_RESULT_FIRST). After the
    // declined round two files remain: the old one and the new one. The accepted round removes
    // every earlier file, the first round's new chunk too, and leaves only its own chunk.
    for (const int answer : {MSG_RESULT_SECOND, MSG_RESULT_FIRST}) {
        SCOPED_TRACE(answer);
        testsupport::ScriptedMessageBoxService boxes;
        boxes.answer(answer);
        ScopedBoxService installed(boxes);
        RecordingSink sink;
        ProbeBackup operation(disk, {path("data")});
        operation.sink = &sink;
        ASSERT_EQ(runBackup(operation), "ok");
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].key, u"MsgDeletePrevious");
        // Declined: the old file beside the new one; accepted: all earlier
        // files (the first round's too) are gone.
        const std::vector<CString> files = storedFiles();
        const bool oldKept = std::find(files.begin(), files.end(), u"0123456789abcdef.c") != files.end();
        EXPECT_EQ(oldKept, answer != MSG_RESULT_FIRST);
        EXPECT_EQ(files.size(), oldKept ? 2u : 1u);
        // The new set's index is in place either way; without it the next
        // round starts a new set again.
        EXPECT_TRUE(fs::exists(indexFile().toUtf8()));
        // These two steps put the disk back in the no-index state SetUp made, so the second answer
        // is offered the question again.
        StorageInfoOperation::DropCached();
        fs::remove(indexFile().toUtf8());
    }
}

// No sink is set, so no question is asked and nothing is deleted: the old chunk stays beside the
// new one.
TEST_F(DeletePreviousTest, NotOfferedWithoutAUser) {
    ProbeBackup operation(disk, {path("data")});
    ASSERT_EQ(runBackup(operation), "ok");
    EXPECT_EQ(storedFiles().size(), 2u);
}

// A disc set: continue it, or start a new one without loading it.
class BackupSetChoiceTest : public BackupOperationTest {
protected:
    // One medium is inserted into the disc drive and gets a stored set. Its guid is kept for
    // comparison.
    void SetUp() override {
        BackupOperationTest::SetUp();
        discs = std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("drive"));
        discs->insert(discs->addMedium({}));
        storedGuid = writeStorage(*discs);
    }
    std::shared_ptr<testsupport::TestMultiDiscDevice> discs;
    CString storedGuid;
};

TEST_F(BackupSetChoiceTest, NewBkpButtonStartsANewSetAndContinueLoadsTheStoredOne) {
    // MSG_RESULT_FIRST is the ContinueButton: the loaded storage has the stored guid and an open
    // index. MSG_RESULT_SECOND is NewBkpButton: a new guid and no loaded index.
    for (const int answer : {MSG_RESULT_FIRST, MSG_RESULT_SECOND}) {
        SCOPED_TRACE(answer);
        testsupport::ScriptedMessageBoxService boxes;
        boxes.answer(answer);
        ScopedBoxService installed(boxes);
        RecordingSink sink;
        ProbeBackup operation(discs, {path("data")});
        operation.sink = &sink;
        operation.chooseBackupSet();
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].key, u"MsgAskContinueBackupSet");
        EXPECT_EQ(shown[0].style & MSG_BUTTONS_MASK, MSG_BUTTONS_CUSTOM2);
        EXPECT_EQ(shown[0].customCaptions[0], u"ContinueButton");
        EXPECT_EQ(shown[0].customCaptions[1], u"NewBkpButton");
        ASSERT_NE(operation.loadedStorageInfo(), nullptr);
        EXPECT_EQ(operation.loadedStorageInfo()->getMetaData().setGuid == storedGuid, answer == MSG_RESULT_FIRST);
        EXPECT_EQ(operation.loadedStorageInfo()->getIndex() != nullptr, answer == MSG_RESULT_FIRST);
    }
}

// With AutoBackup on, no question is shown even though a sink is set. The first operation's index
// is closed before the second operation loads the same set. The second has AutoBackup off and no
// sink, and it also continues the set without asking.
TEST_F(BackupSetChoiceTest, WithAutoBackupOrWithoutAUserTheStoredSetIsContinued) {
    settings::set<bool>(settings::keys::AutoBackup, true, settings::kCurrentUserProfile);
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService installed(boxes);
    RecordingSink sink;
    ProbeBackup automatic(discs, {path("data")});
    automatic.sink = &sink;
    automatic.chooseBackupSet();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(automatic.loadedStorageInfo()->getMetaData().setGuid, storedGuid);
    automatic.loadedStorageInfo()->closeIndex();

    settings::set<bool>(settings::keys::AutoBackup, false, settings::kCurrentUserProfile);
    ProbeBackup unattended(discs, {path("data")});
    unattended.chooseBackupSet();
    EXPECT_EQ(unattended.loadedStorageInfo()->getMetaData().setGuid, storedGuid);
}

// With the disc ejected, an operation without a sink throws CriticalMediaError rather than
// starting a new set. Against an unreachable server the first answer asks again and the second
// aborts: two ErrOpenStorage boxes, CAbortedException, and no storage loaded.
TEST_F(BackupSetChoiceTest, AnAbsentStorageIsAskedForAgainNeverTakenForANewSet) {
    discs->eject();
    ProbeBackup unattended(discs, {path("data")});
    EXPECT_THROW(unattended.chooseBackupSet(), CriticalMediaError);

    // A server that does not answer: Retry asks again, Cancel ends the run.
    auto server = std::make_shared<testsupport::TestRemoteDevice>();
    server->reachable = false;
    testsupport::ScriptedMessageBoxService boxes;
    boxes.answer(MSG_RESULT_FIRST);
    boxes.answer(MSG_RESULT_SECOND);
    ScopedBoxService installed(boxes);
    RecordingSink sink;
    ProbeBackup attended(server, {path("data")});
    attended.sink = &sink;
    EXPECT_THROW(attended.chooseBackupSet(), CAbortedException);
    const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].key, u"ErrOpenStorage");
    EXPECT_EQ(shown[1].key, u"ErrOpenStorage");
    EXPECT_EQ(attended.loadedStorageInfo(), nullptr);
}

// An item that hands over its old chunk while it is scanned and registers
// one new source, which may fail.
constexpr DWORD kScanCollectingType = makeTypeCode("tscc");

// getSize throws file-not-found, so a chunk added from this source cannot be stored.
class FailingSource : public BackupInputSource {
public:
    uint64_t getSize() override { throw Exception(u"/gone", ERROR_FILE_NOT_FOUND); }
    bool read(BYTE*, uint64_t, uint64_t) override { return false; }
    CString getName() override { return u"/gone"; }
};

// An item whose backup first hands its old chunk to collectPreviousChunks and then adds one chunk
// from a new source. The source fails when sourceFails is set. added_ owns the chunk addChunk
// returns.
class ScanCollectingItem : public BackupItem {
public:
    ScanCollectingItem(const CString& path, BackupStorageInfo* storage, const CString& oldFile, bool sourceFails)
        : BackupItem(path, storage), sourceFails_(sourceFails) {
        old_.location.fileName = oldFile;
    }
    DWORD getType() const override { return kScanCollectingType; }
    void backup(BackupOperation* operation, iterator) override {
        // The old chunk is collected before the new data is added. The operation therefore has to
        // tie the deletion to whether this item's new data was stored.
        operation->collectPreviousChunks(&old_);
        std::shared_ptr<BackupInputSource> source;
        if (sourceFails_)
            source = std::make_shared<FailingSource>();
        else
            source = std::make_shared<MemoryInputSource>(reinterpret_cast<const BYTE*>("new"), 3);
        added_.reset(operation->addChunk(source));
    }
    void restore(RestoreOperation*, iterator) override {}
    void forEachChunk(ChunkOperation*, iterator) override {}
    bool update(iterator) override { return true; }
    bool isStored() override { return false; }
    void serialize(Serializer*) override {}
    using BackupItem::serialize;
    HICON getIcon() override { return nullptr; }

private:
    FileChunk old_;
    std::unique_ptr<FileChunk> added_;
    bool sourceFails_;
};

// The "///O/failing" item owns keep.c and its new source fails. "///O/working" owns drop.c and
// stores "new". The run still ends "ok". drop.c is deleted and keep.c kept, which leaves two
// files: keep.c and the working item's new chunk.
TEST_F(BackupOperationTest, ChunksOfAnItemWhoseNewDataWereNotStoredAreKept) {
    folder->open(nullptr);
    folder->createUserStorage(u"alice");
    for (const char16_t* name : {u"keep.c", u"drop.c"}) {
        MemoryInputSource bytes(reinterpret_cast<const BYTE*>("old"), 3);
        folder->storeFile(&bytes, name, nullptr, nullptr, {FilesFolder, u"alice"}, nullptr);
    }
    registerPathItemMaker(u"///O/", [](const CString& selected, BackupStorageInfo* storage) -> BackupItem* {
        const bool fails = selected == u"///O/failing";
        return new ScanCollectingItem(selected, storage, fails ? u"keep.c" : u"drop.c", fails);
    });
    ProbeBackup operation(folder, {u"///O/failing", u"///O/working"});
    ASSERT_EQ(runBackup(operation), "ok");
    const std::vector<CString> files = chunkFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), u"keep.c"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), u"drop.c"), files.end());
    EXPECT_EQ(files.size(), 2u);
}

}  // namespace
