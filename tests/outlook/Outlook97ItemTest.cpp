// The Outlook 97 item: when it counts as changed, how it stores the
// profile's PST (and keeps the copy it had when the new one does not arrive),
// and how it brings the PST back in place.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "filesystem/FileBackupFixture.h"
#include "operations/OperationTestSupport.h"
#include "outlook/Outlook97BackupItem.h"
#include "outlook/OutlookInstallation.h"
#include "outlook/OutlookRecords.h"
#include "platform/mail/pst/MailProfile.h"
#include "support/FaultInjectingDevice.h"
#include "support/OutlookSim.h"
#include "support/ScriptedMessageBoxService.h"

namespace {

using fstest::TestBackupRun;
using optest::outcome;
using Outlook::Outlook97BackupItem;
namespace fs = std::filesystem;

// The PST's modification time after SetUp and the time the first backup records. Tests compare
// against it: the same time counts as unchanged, +60 or +100 s is newer than the stored copy, and
// -60 s is older.
constexpr time_t kStoredSeconds = 1'600'000'000;

// The backup run as the program runs it, for the item's selection alone.
class Outlook97Backup : public BackupOperation {
public:
    // Selects only the path "///97/" for the user "alice". waitBeforeRetry is replaced with a
    // function that does nothing, so a retried step goes on without any wait.
    explicit Outlook97Backup(std::shared_ptr<Device> device)
        : BackupOperation(std::move(device), u"alice", {u"///97/"}, false, false, CString(), CString(), nullptr) {
        waitBeforeRetry = [](DWORD) {};
    }
};

// Every test starts with the 10-byte file "stored PST" at profile/outlook.pst, with modification
// time kStoredSeconds, and with an Outlook 97 profile that names that file.
class Outlook97ItemTest : public fstest::FileBackupFixture {
protected:
    void SetUp() override {
        FileBackupFixture::SetUp();
        registerOutlookRecords();
        write("profile/outlook.pst", "stored PST");
        setMtime("profile/outlook.pst", kStoredSeconds);
        pst = path("profile/outlook.pst");
        // The item finds its PST only through this profile. WithoutAPstPathEachStepSaysWhichItWas
        // shows what update, backup and restore throw without it.
        sim.createOutlook97Profile(pst, true);
    }
    void TearDown() override {
        // Registering an empty maker for "///97/" clears the one set during the test, so it does
        // not carry into later tests.
        registerPathItemMaker(u"///97/", {});
        FileBackupFixture::TearDown();
    }

    // Runs one backup of "///97/" against the given device, or the fixture's folder when none is
    // given, and returns its outcome, which is "ok" on success. The loaded index is then closed so
    // that storedItem and later runs open the index file fresh.
    std::string backupPst(std::shared_ptr<Device> device = nullptr) {
        Outlook97Backup operation(device ? device : folder);
        const std::string result = outcome(operation);
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        return result;
    }

    // Restores with the user's answers scripted; the boxes shown.
    std::string restorePst(std::vector<platform::MessageBoxRequest>* shown = nullptr, std::optional<int> answer = {},
                           const CString& chosenFolder = {}) {
        // The scripted service stands in for the box service only while this call runs. Its answer
        // is the reply to every box, and shown() records what was asked.
        testsupport::ScriptedMessageBoxService boxes;
        optest::ScopedBoxService installed(boxes);
        if (answer) boxes.answer(*answer);
        optest::RecordingSink sink;
        const LONGLONG now = static_cast<LONGLONG>(platform::systemTimeTicks());
        // With no chosen folder, the item is restored in place. Otherwise the constructor that
        // takes a destination folder is used, which the Outlook 97 item refuses.
        std::unique_ptr<RestoreOperation> operation =
            chosenFolder.IsEmpty()
                ? std::make_unique<RestoreOperation>(folder, u"alice", std::vector<CString>{u"///97/"}, CString(),
                                                     false, now)
                : std::make_unique<RestoreOperation>(folder, u"alice", u"///97/", CString(), chosenFolder, false, now);
        operation->ignoreReleaseDelayMs = 0;
        operation->sink = &sink;
        const std::string result = outcome(*operation);
        if (shown) *shown = boxes.shown();
        return result;
    }

    // The stored item as the index holds it.
    std::unique_ptr<Outlook97BackupItem> storedItem() {
        // Drops the cached storage info so the index is read back from the file the last run
        // wrote.
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(folder, u"alice"), 0);
        const auto record = index.find(u"///97/");
        // The record builds the item, and the caller owns it through the unique_ptr.
        return std::unique_ptr<Outlook97BackupItem>(record.createItemAs<Outlook97BackupItem>(nullptr));
    }

    testsupport::OutlookSim sim;
    CString pst;
};

// update sets changed only when a chunk exists and the file differs from the record. A size of -1
// means the size is unknown, so only the time decides. For example, "new size, stored size
// unknown" (-1 vs 10, same time) stays unchanged. Every row leaves size and time at the file's
// values.
TEST_F(Outlook97ItemTest, UpdateTellsWhetherThePstChanged) {
    struct Row {
        const char* name;
        bool withChunk;
        int64_t storedSize;
        time_t storedSeconds;
        bool changed;
    };
    // "stored PST" is 10 characters, so the file holds 10 bytes.
    const int64_t size = 10;  // "stored PST"
    const Row rows[] = {
        {"same size and time", true, size, kStoredSeconds, false},
        {"new time", true, size, kStoredSeconds - 5, true},
        {"new size", true, size + 1, kStoredSeconds, true},
        {"new size, stored size unknown", true, -1, kStoredSeconds, false},
        {"new time, stored size unknown", true, -1, kStoredSeconds + 5, true},
        {"nothing stored yet", false, size + 1, kStoredSeconds - 5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outlook97BackupItem item(nullptr);
        item.size = row.storedSize;
        item.time = platform::fileTimeFromTimeT(row.storedSeconds);
        if (row.withChunk) item.setChunk(new FileChunk);
        // update returns true in every row, whether or not the PST changed.
        EXPECT_TRUE(item.update({}));
        EXPECT_EQ(item.changed, row.changed);
        EXPECT_EQ(item.size, size);
        EXPECT_EQ(platform::fileTimeToTicks(item.time),
                  platform::fileTimeToTicks(platform::fileTimeFromTimeT(kStoredSeconds)));
        // Once per object.
        item.changed = false;
        write("profile/outlook.pst", "stored PST, grown");
        EXPECT_TRUE(item.update({}));
        EXPECT_FALSE(item.changed);
        // Puts back the original bytes and time for the next row.
        write("profile/outlook.pst", "stored PST");
        setMtime("profile/outlook.pst", kStoredSeconds);
    }
    // A selected item without a record is always stored.
    Outlook97BackupItem selected(u"///97/", nullptr);
    EXPECT_EQ(selected.path, u"///97/");
    selected.update({});
    EXPECT_TRUE(selected.changed);
}

// With a profile that has an empty PST path, each of update, backup and restore throws a
// CEasyException with its own text. Once the profile is gone altogether, each throws a
// runtime_error instead.
TEST_F(Outlook97ItemTest, WithoutAPstPathEachStepSaysWhichItWas) {
    platform::pst::MailProfile(u"Microsoft Outlook").remove();
    sim.createOutlook97Profile(u"", true);
    Outlook97BackupItem item(nullptr);
    // Returns the exception's text, or "no error" when the step returns normally.
    const auto textOf = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const CEasyException& error) {
            return error.GetText(true).toUtf8();
        }
        return std::string("no error");
    };
    EXPECT_EQ(textOf([&] { item.update({}); }), "Can't found .PST file name");
    EXPECT_EQ(textOf([&] { item.backup(nullptr, {}); }), "Can't found .PST file name on backup operation");
    EXPECT_EQ(textOf([&] { item.restore(nullptr, {}); }), "Can't found .PST file name on restore operation");

    // Removes the profile made at 212, so no Outlook 97 profile is left.
    platform::pst::MailProfile(u"Microsoft Outlook").remove();
    for (const auto& step : std::vector<std::function<void()>>{
             [&] { item.update({}); }, [&] { item.backup(nullptr, {}); }, [&] { item.restore(nullptr, {}); }}) {
        try {
            step();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "could not find pst for outlook 97");
        }
    }
}

TEST_F(Outlook97ItemTest, IsOutlookRunningFollowsTheEmulatedOutlook) {
    EXPECT_FALSE(IsOutlookRunning());
    sim.startOutlook();
    EXPECT_TRUE(IsOutlookRunning());
    sim.quitOutlook();
    EXPECT_FALSE(IsOutlookRunning());
}

// First run: one chunk file holding 10 bytes with a hash. Unchanged file: the same chunk files.
// Changed file: still one chunk file, but a different one.
TEST_F(Outlook97ItemTest, SelectedPstIsBackedUpAndRestoredInPlace) {
    ASSERT_EQ(backupPst(), "ok");
    auto stored = storedItem();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size, 10);
    ASSERT_TRUE(stored->chunk);
    EXPECT_FALSE(stored->chunk->md5Hash.IsEmpty());
    const std::vector<CString> firstChunks = chunkFiles();
    ASSERT_EQ(firstChunks.size(), 1u);

    // Unchanged: nothing new is stored.
    ASSERT_EQ(backupPst(), "ok");
    EXPECT_EQ(chunkFiles(), firstChunks);

    // Changed: the new copy replaces the old one, whose file goes.
    write("profile/outlook.pst", "second PST");
    setMtime("profile/outlook.pst", kStoredSeconds + 100);
    ASSERT_EQ(backupPst(), "ok");
    ASSERT_EQ(chunkFiles().size(), 1u);
    EXPECT_NE(chunkFiles(), firstChunks);

    // An older PST in place is overwritten without a question.
    write("profile/outlook.pst", "older");
    setMtime("profile/outlook.pst", kStoredSeconds);
    std::vector<platform::MessageBoxRequest> shown;
    ASSERT_EQ(restorePst(&shown), "ok");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(read("profile/outlook.pst"), "second PST");
}

// The stored copy has time kStoredSeconds. An equal time writes nothing and asks nothing. A file
// 60 s newer brings one MsgOutlook97OverwriteConfirmation box, where answer 2 keeps "in place" and
// answer 1 writes the stored bytes.
TEST_F(Outlook97ItemTest, RestoreAsksOnlyWhenThePstInPlaceIsNewer) {
    ASSERT_EQ(backupPst(), "ok");
    struct Row {
        const char* name;
        time_t seconds;
        std::optional<int> answer;
        size_t questions;
        const char* after;
    };
    const Row rows[] = {
        {"equal times: nothing written", kStoredSeconds, {}, 0, "in place"},
        {"newer, skipped", kStoredSeconds + 60, 2, 1, "in place"},
        {"newer, overwritten", kStoredSeconds + 60, 1, 1, "stored PST"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write("profile/outlook.pst", "in place");
        setMtime("profile/outlook.pst", row.seconds);
        std::vector<platform::MessageBoxRequest> shown;
        ASSERT_EQ(restorePst(&shown, row.answer), "ok");
        ASSERT_EQ(shown.size(), row.questions);
        if (row.questions) {
            EXPECT_EQ(shown[0].key, u"MsgOutlook97OverwriteConfirmation");
        }
        EXPECT_EQ(read("profile/outlook.pst"), row.after);
    }
}

TEST_F(Outlook97ItemTest, RestoreIsRefusedWhileOutlookHoldsThePst) {
    ASSERT_EQ(backupPst(), "ok");
    write("profile/outlook.pst", "held");
    setMtime("profile/outlook.pst", kStoredSeconds - 60);
    // Making this profile the default lets the started Outlook open its PST, which the simulator
    // then counts as held.
    ASSERT_EQ(platform::pst::MailProfile::setDefaultProfile(u"Microsoft Outlook"), ERROR_SUCCESS);
    sim.startOutlook();
    ASSERT_EQ(sim.counters().heldFiles, 1u);
    const std::string result = restorePst();
    EXPECT_NE(result, "ok");
    // The failure text names the held PST's path.
    EXPECT_NE(result.find(pst.toUtf8()), std::string::npos) << result;
    sim.quitOutlook();
    EXPECT_EQ(read("profile/outlook.pst"), "held");
    EXPECT_EQ(restorePst(), "ok");
    EXPECT_EQ(read("profile/outlook.pst"), "stored PST");
}

// Restoring into another folder fails with "invalid path substitution". It writes nothing there
// and leaves the PST in place unchanged.
TEST_F(Outlook97ItemTest, RestoreIntoAChosenFolderFailsAndWritesNothing) {
    ASSERT_EQ(backupPst(), "ok");
    write("profile/outlook.pst", "in place");
    setMtime("profile/outlook.pst", kStoredSeconds - 60);
    fs::create_directories(tree / "chosen");
    EXPECT_EQ(restorePst(nullptr, {}, path("chosen")), "invalid path substitution");
    EXPECT_TRUE(fs::is_empty(tree / "chosen"));
    EXPECT_EQ(read("profile/outlook.pst"), "in place");
}

TEST_F(Outlook97ItemTest, AFailedStoreKeepsTheOldCopy) {
    ASSERT_EQ(backupPst(), "ok");
    const std::vector<CString> firstChunks = chunkFiles();
    write("profile/outlook.pst", "second PST");
    setMtime("profile/outlook.pst", kStoredSeconds + 100);
    auto faulty = std::make_shared<testsupport::FaultInjectingDevice>(folder);
    // Every store whose location kind is not FilesFolder returns -1, so the second backup fails
    // after the PST changed.
    faulty->storeFault = [](const CString&, const StorageLocation& at) { return at.kind == FilesFolder ? 0 : -1; };
    EXPECT_NE(backupPst(faulty), "ok");
    // The first chunk is neither replaced nor removed, and restore still brings back the first
    // copy, "stored PST".
    EXPECT_EQ(chunkFiles(), firstChunks);
    write("profile/outlook.pst", "lost");
    setMtime("profile/outlook.pst", kStoredSeconds - 60);
    ASSERT_EQ(restorePst(), "ok");
    EXPECT_EQ(read("profile/outlook.pst"), "stored PST");
}

TEST_F(Outlook97ItemTest, ACopySkippedWhileStoringKeepsTheOldRecord) {
    ASSERT_EQ(backupPst(), "ok");
    const std::vector<CString> firstChunks = chunkFiles();
    write("profile/outlook.pst", "second PST");
    setMtime("profile/outlook.pst", kStoredSeconds + 100);
    // The PST goes after the scan: its copy is skipped while the run stores.
    TestBackupRun* kept = nullptr;
    // The callback runs after the scan and deletes the PST, so the changed item has nothing to
    // copy when the run stores it.
    ASSERT_EQ(backup({u"///97/"}, &kept, [&] { fs::remove(tree / "profile/outlook.pst"); }), "ok");
    // No file is superseded, and the record keeps its old time and chunk, so restore gives the
    // first copy.
    EXPECT_TRUE(kept->supersededFiles().empty());
    EXPECT_EQ(chunkFiles(), firstChunks);
    auto stored = storedItem();
    ASSERT_TRUE(stored);
    EXPECT_EQ(platform::fileTimeToTicks(stored->time),
              platform::fileTimeToTicks(platform::fileTimeFromTimeT(kStoredSeconds)));
    ASSERT_EQ(restorePst(), "ok");
    EXPECT_EQ(read("profile/outlook.pst"), "stored PST");
}

// Unit level: the item itself, with the run's services but no store.
TEST_F(Outlook97ItemTest, ASkippedSourceLeavesChunkSizeAndTimeAsRecorded) {
    const fstest::SnapshotsOfARun snapshots;
    // An operation with no sink has no user, so the item's backup skips a missing source.
    Outlook97Backup operation(folder);
    Outlook97BackupItem item(nullptr);
    item.size = 4;
    item.time = platform::fileTimeFromTimeT(kStoredSeconds - 100);
    auto* old = new FileChunk;
    // A non-empty hash makes the chunk count as stored. The check at 377 compares by pointer that
    // this very object survives.
    old->md5Hash = u"00112233445566778899AABBCCDDEEFF";
    item.setChunk(old);
    // The 10-byte file with time kStoredSeconds differs from the recorded 4 bytes at
    // kStoredSeconds - 100, so the item is changed.
    ASSERT_TRUE(item.update({}));
    ASSERT_TRUE(item.changed);
    fs::remove(tree / "profile/outlook.pst");
    item.backup(&operation, {});  // no user: the source is skipped
    // The skipped source leaves chunk, size and time untouched, and the item still counts as
    // stored.
    EXPECT_EQ(item.chunk.get(), old);
    EXPECT_EQ(item.size, 4);
    EXPECT_EQ(platform::fileTimeToTicks(item.time),
              platform::fileTimeToTicks(platform::fileTimeFromTimeT(kStoredSeconds - 100)));
    EXPECT_TRUE(item.isStored());

    // A copy registered but not yet stored leaves the index's record alone.
    write("profile/outlook.pst", "again");
    Outlook97BackupItem other(nullptr);
    auto* previous = new FileChunk;
    previous->md5Hash = u"00112233445566778899AABBCCDDEEFF";
    other.setChunk(previous);
    other.size = 4;
    other.update({});
    other.backup(&operation, {});
    ASSERT_TRUE(other.chunk);
    EXPECT_TRUE(other.chunk->md5Hash.IsEmpty());
    EXPECT_FALSE(other.isStored());
}

}  // namespace
