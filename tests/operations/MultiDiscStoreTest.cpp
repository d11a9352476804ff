// Stores that span discs: each disc is asked for, labelled and written in
// turn; an entry that does not fit is continued on the next disc with a chunk
// of its own; discs that cannot be used, hold nothing or fail are not
// counted; and a spanned set restores asking for its discs one by one.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "StoreRestoreFixture.h"
#include "backup/HashingProcessingFilter.h"
#include "operations/DispatchingEventSink.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/StringUtils.h"
#include "support/HeadlessDispatcher.h"
#include "support/ScriptedMultidiskBackupDialog.h"

namespace {

using namespace optest;
using testsupport::noise;
using testsupport::ScopedMultidiskBackupDialog;
using testsupport::ScriptedMessageBoxService;
using testsupport::ScriptedMultidiskBackupDialog;
using testsupport::TestMultiDiscDevice;

constexpr ULONGLONG kDisc = 1024 * 1024;

// The user at the drive as far as message boxes go: asked for the newest
// disc of a set, puts `latest` in (none: cancels); asked for a disc by its
// label, puts that disc in; asked for the disc to verify, puts the disc just
// taken out back. Every other box is scripted.
class DiscUserBoxes : public ScriptedMessageBoxService {
public:
    explicit DiscUserBoxes(TestMultiDiscDevice& drive) : drive_(drive) {}

    int show(const platform::MessageBoxRequest& request) override {
        if (request.key == u"MsgInsertLatestBackupMedia") {
            if (!latest) return MSG_RESULT_SECOND;
            drive_.insert(*latest);
            return MSG_RESULT_FIRST;
        }
        if (request.key == u"MsgInsertMediaWithLabel") {
            std::smatch match;
            const std::string text = request.text.toUtf8();
            if (!std::regex_search(text, match, std::regex("Brimvel_Set[0-9]+_Disk[0-9]+"))) return MSG_RESULT_SECOND;
            labelsAsked.push_back(match.str());
            return drive_.insertLabelled(CString::fromUtf8(match.str()), u"alice") ? MSG_RESULT_FIRST
                                                                                   : MSG_RESULT_SECOND;
        }
        if (request.key == u"MsgInsertDiskForVerification") {
            ++verifyRequests;
            if (!drive_.lastEjected) return MSG_RESULT_SECOND;
            drive_.insert(*drive_.lastEjected);
            return MSG_RESULT_FIRST;
        }
        return ScriptedMessageBoxService::show(request);
    }

    std::optional<int> latest;
    std::vector<std::string> labelsAsked;
    int verifyRequests = 0;

private:
    TestMultiDiscDevice& drive_;
};

template <class Hash>
CString digestOf(const std::string& bytes) {
    CString text;
    HashingProcessingFilter<Hash> hash(&text);
    uint64_t length = 0;
    hash.begin();
    hash.process(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), length, true);
    hash.finish();
    return text;
}

class MultiDiscStore : public StoreRestoreFixture {
protected:
    void SetUp() override {
        StoreRestoreFixture::SetUp();
        services.target = drive;
    }

    int addDisc(TestMultiDiscDevice::Medium medium = {true, kDisc, kDisc}) { return drive->addMedium(medium); }

    // The user puts the disc in when asked for one and goes on.
    void planInsert(int disc) {
        dialog.plan(true, [this, disc] { drive->insert(disc); });
    }

    std::unique_ptr<TestStoreRun> run(std::vector<PlannedItem> items, bool withUser = true, bool verify = false) {
        auto operation = std::make_unique<TestStoreRun>(drive, std::move(items), verify, false, CString(), CString());
        if (withUser) operation->sink = &sink;
        return operation;
    }

    static const FileChunk* chain(TestStoreRun& operation, size_t item) {
        return static_cast<TestStoredItem*>(operation.loadedStorageInfo()->getItems().at(item).item.get())
            ->files[0]
            .chunk;
    }
    static CString label(int set, int disc) { return FormatString(u"Brimvel_Set%d_Disk%d", set, disc); }
    std::string onDisc(int disc, const CString& name) {
        return read(drive->folderOf(disc).getPath({FilesFolder, u"alice"}, name));
    }
    std::vector<std::string> boxKeys() const {
        std::vector<std::string> keys;
        for (const platform::MessageBoxRequest& box : boxes.shown()) keys.push_back(box.key.toUtf8());
        return keys;
    }

    std::shared_ptr<TestMultiDiscDevice> drive = std::make_shared<TestMultiDiscDevice>(tree.at("drive"));
    ScriptedMultidiskBackupDialog dialog;
    ScopedMultidiskBackupDialog dialogScope{dialog};
    DiscUserBoxes boxes{*drive};
    ScopedBoxService boxScope{boxes};
    RecordingSink sink;
};

TEST_F(MultiDiscStore, EntryTooLargeForOneDiscGetsAChunkOnEachDiscAndRestoresDiscByDisc) {
    const int discs[] = {addDisc(), addDisc(), addDisc()};
    for (const int disc : discs) {
        planInsert(disc);
        dialog.plan(true);  // the label request
    }
    const std::string data = noise(2200000, 7);
    auto operation = run({fileItem("big.bin", data), fileItem("note.txt", "after the big one")});
    ASSERT_EQ(outcome(*operation), "ok");

    const int set = static_cast<int>(operation->loadedStorageInfo()->getMetaData().setId);
    EXPECT_EQ(operation->loadedStorageInfo()->getMetaData().mode, 3);
    std::string joined;
    std::vector<CString> names;
    int n = 0;
    for (const FileChunk* chunk = chain(*operation, 0); chunk; chunk = chunk->next, ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 3);
        EXPECT_EQ(chunk->location.mediumLabel, label(set, n + 1));
        const std::string stored = onDisc(discs[n], chunk->location.fileName);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(chunk->storedSize, static_cast<int64_t>(stored.size()));
        EXPECT_EQ(chunk->md5Hash, digestOf<CryptoPP::Weak1::MD5>(stored));
        EXPECT_EQ(chunk->checksum, digestOf<CryptoPP::CRC32>(stored));
        names.push_back(chunk->location.fileName);
        joined += stored;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(joined, data);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(chain(*operation, 1)->location.mediumLabel, label(set, 3));

    // Requests: a disc, its label, for each disc; only the last says no more follow.
    const auto shown = dialog.shown();
    ASSERT_EQ(shown.size(), 6u);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        const MultidiskBackupInfo& info = shown[i].info;
        EXPECT_EQ(info.kind, i == 5 ? 0 : 1);
        EXPECT_EQ(info.labelText, i % 2 ? label(set, static_cast<int>(i / 2 + 1)) : CString());
        EXPECT_EQ(info.setNumber, set);
        EXPECT_EQ(info.sizeText, formatByteSize(static_cast<int64_t>(data.size() + 17), false));
        EXPECT_EQ(info.discsText, operation->discsNeededText(data.size() + 17));
    }
    // The discs still needed count the passes made.
    std::vector<std::string> writing;
    const std::string prefix = "status [" + text(u"MsgWritingMultiple").substr(0, 8);
    for (const std::string& event : sink.events())
        if (event.starts_with(prefix) && (writing.empty() || writing.back() != event)) writing.push_back(event);
    std::vector<std::string> expected;
    for (int pass = 1; pass <= 3; ++pass)
        expected.push_back("status [" +
                           FormatString(CLangDictionary::Translate(u"MsgWritingMultiple"), pass, 3).toUtf8() + "]");
    EXPECT_EQ(writing, expected);
    operation.reset();

    fs::remove(tree / "big.bin");
    fs::remove(tree / "note.txt");
    boxes.latest = discs[2];
    RestoreOperation restore(drive, u"alice", {path("big.bin"), path("note.txt")}, {}, true, 0);
    restore.sink = &sink;
    ASSERT_EQ(outcome(restore), "ok");
    EXPECT_EQ(read(path("big.bin")), data);
    EXPECT_EQ(read(path("note.txt")), "after the big one");
    EXPECT_EQ(boxes.labelsAsked,
              (std::vector<std::string>{label(set, 1).toUtf8(), label(set, 2).toUtf8(), label(set, 3).toUtf8()}));
}

// Each disc is verified once it is recorded, by reading back the part of
// every entry written on it.
TEST_F(MultiDiscStore, EveryDiscIsVerifiedWhenPutBackAfterRecording) {
    const int first = addDisc();
    const int second = addDisc();
    planInsert(first);
    dialog.plan(true);
    planInsert(second);
    dialog.plan(true);
    auto operation = run({fileItem("checked.bin", noise(1200000, 9))}, true, true);
    ASSERT_EQ(outcome(*operation), "ok");
    EXPECT_EQ(boxes.verifyRequests, 2);
    const FileChunk* chunk = chain(*operation, 0);
    ASSERT_TRUE(chunk && chunk->next);
    EXPECT_EQ(drive->folderOf(first).restoredNames, std::vector<CString>{chunk->location.fileName});
    EXPECT_EQ(drive->folderOf(second).restoredNames, std::vector<CString>{chunk->next->location.fileName});
}

// The discs are read in the order they were written, also past the ninth.
TEST_F(MultiDiscStore, EntrySpanningTheTenthDiscRestores) {
    for (int i = 0; i < 12; ++i) {
        planInsert(addDisc({true, 200 * 1024, 200 * 1024}));
        dialog.plan(true);
    }
    const std::string data = noise(700000, 11);
    auto operation = run({fileItem("long.bin", data)});
    ASSERT_EQ(outcome(*operation), "ok");
    const int discs = operation->loadedStorageInfo()->getMetaData().mode;
    ASSERT_GE(discs, 10);
    operation.reset();

    fs::remove(tree / "long.bin");
    boxes.latest = discs - 1;
    RestoreOperation restore(drive, u"alice", {path("long.bin")}, {}, true, 0);
    restore.sink = &sink;
    ASSERT_EQ(outcome(restore), "ok");
    EXPECT_EQ(read(path("long.bin")), data);
}

TEST_F(MultiDiscStore, DiscsTextNamesEveryMediaTypeOfTheDrive) {
    auto operation = run({});
    const std::string orText = " " + text(u"or") + " ";
    EXPECT_EQ(operation->discsNeededText(1).toUtf8(), "1 CD" + orText + "1 DVD");
    // More than one disc takes the language's plural.
    EXPECT_EQ(operation->discsNeededText(700000000).toUtf8(), "2 " + text(u"CDMediaNames") + orText + "1 DVD");
    EXPECT_EQ(operation->discsNeededText(0), CString());
}

// Cancel in a label request ends the store only while more discs follow.
TEST_F(MultiDiscStore, CancelledLabelRequestAbortsUnlessTheDiscWasTheLast) {
    struct Row {
        bool cancelFirstLabel;
        std::string outcome;
        size_t requests;
    };
    for (const Row& row : {Row{true, "aborted", 2}, Row{false, "ok", 4}}) {
        SCOPED_TRACE(row.outcome);
        const int first = addDisc();
        const int second = addDisc();
        planInsert(first);
        dialog.plan(!row.cancelFirstLabel);
        planInsert(second);
        dialog.plan(false);
        const size_t before = dialog.shown().size();
        auto operation = run({fileItem("two-discs.bin", noise(1200000, 3))});
        EXPECT_EQ(outcome(*operation), row.outcome);
        ASSERT_EQ(dialog.shown().size() - before, row.requests);
        EXPECT_EQ(dialog.shown().back().info.kind, row.cancelFirstLabel ? 1 : 0);
        EXPECT_FALSE(dialog.shown().back().info.labelText.IsEmpty());
        dialog.dropPlan();
    }
}

TEST_F(MultiDiscStore, ContinuedSetAsksForItsDiscFirstAndAddsNoDisc) {
    const int disc = addDisc();
    planInsert(disc);
    dialog.plan(true);
    ASSERT_EQ(outcome(*run({fileItem("first.txt", "one")})), "ok");

    boxes.latest = disc;
    dialog.plan(true);  // the disc of the set is in the drive already
    auto operation = run({fileItem("second.txt", "two")});
    ASSERT_EQ(outcome(*operation), "ok");
    const auto shown = dialog.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].info.kind, 1);  // a new set asks for a disc
    EXPECT_EQ(shown[2].info.kind, 0);  // a continued set asks for its disc
    EXPECT_TRUE(shown[2].info.labelText.IsEmpty());
    EXPECT_EQ(operation->loadedStorageInfo()->getMetaData().mode, 1);
    const int set = static_cast<int>(operation->loadedStorageInfo()->getMetaData().setId);
    EXPECT_EQ(chain(*operation, 0)->location.mediumLabel, label(set, 1));
}

// With "Auto Backup", or without a user, the disc in the drive is taken
// without a question; a one-disc store completes though nobody labels it.
TEST_F(MultiDiscStore, DiscInTheDriveIsTakenWithoutAskingWhenNobodyIsThereToAsk) {
    for (const bool withUser : {true, false}) {
        SCOPED_TRACE(withUser);
        settings::set<bool>(settings::keys::AutoBackup, withUser, settings::kCurrentUserProfile);
        drive->insert(addDisc());
        dialog.plan(true);  // the label request
        const size_t before = dialog.shown().size();
        EXPECT_EQ(outcome(*run({fileItem("auto.txt", "x")}, withUser)), "ok");
        EXPECT_EQ(dialog.shown().size() - before, withUser ? 1u : 0u);
        dialog.dropPlan();
    }
}

TEST_F(MultiDiscStore, DiscOfAnotherSetIsUsedOnlyWhenTheUserAgrees) {
    struct Row {
        const char* name;
        bool erasable;
        std::vector<int> answers;  // "MsgMediumAlreadyUsed", then "MsgDeletePrevious"
        std::vector<std::string> boxes;
        bool oldFileKept;
        bool writtenOnOtherDisc;
    };
    const std::vector<Row> rows = {
        {"emptied first", true, {1, 1}, {"MsgMediumAlreadyUsed", "MsgDeletePrevious"}, false, true},
        {"kept", true, {1, 2}, {"MsgMediumAlreadyUsed", "MsgDeletePrevious"}, true, true},
        {"cannot delete", false, {1}, {"MsgMediumAlreadyUsed"}, true, true},
        {"refused", true, {2}, {"MsgMediumAlreadyUsed"}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int other = addDisc({true, kDisc, kDisc, row.erasable});
        const int blank = addDisc();
        drive->insert(other);
        drive->open(nullptr);
        drive->createUserStorage(u"alice");
        drive->writeDiskLabel(77, 1, u"{another set}", u"alice");
        storeBytes(*drive, u"index_1.dat", "old index");
        MemoryInputSource old(reinterpret_cast<const BYTE*>("old chunk"), 9);
        drive->storeFile(&old, u"old", nullptr, nullptr, {FilesFolder, u"alice"}, nullptr);
        drive->eject();

        for (const int answer : row.answers) boxes.answer(answer);
        planInsert(other);
        if (row.answers.back() == 2 && row.answers.size() == 1) planInsert(blank);
        dialog.plan(true);
        const size_t boxesBefore = boxes.shown().size();
        auto operation = run({fileItem("new.txt", "new")});
        ASSERT_EQ(outcome(*operation), "ok");
        std::vector<std::string> keys = boxKeys();
        keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(boxesBefore));
        EXPECT_EQ(keys, row.boxes);
        EXPECT_EQ(fs::exists(fs::path(drive->folderOf(other).getPath({FilesFolder, u"alice"}, u"old").toUtf8())),
                  row.oldFileKept);
        const int written = row.writtenOnOtherDisc ? other : blank;
        EXPECT_EQ(onDisc(written, chain(*operation, 0)->location.fileName), "new");
        const int set = static_cast<int>(operation->loadedStorageInfo()->getMetaData().setId);
        EXPECT_EQ(drive->folderOf(written).readDiskLabel(nullptr, nullptr, nullptr, u"alice"), label(set, 1));
        dialog.dropPlan();
    }
}

// A disc that takes nothing is not counted: the next disc gets its number.
TEST_F(MultiDiscStore, DiscThatTakesNothingIsNotCounted) {
    struct Row {
        TestMultiDiscDevice::Medium medium;
        std::string message;
    };
    const std::vector<Row> rows = {
        {{true, 20000, 20000}, "MsgLargerMediumRequired"},  // blank but too small
        {{true, kDisc, 30000}, "MsgMediumFull"},            // used before
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const int useless = addDisc(row.medium);
        const int good = addDisc();
        planInsert(useless);
        planInsert(good);
        dialog.plan(true);
        const size_t boxesBefore = boxes.shown().size();
        auto operation = run({fileItem("data.bin", noise(100000, 5))});
        ASSERT_EQ(outcome(*operation), "ok");
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().key.toUtf8(), row.message);
        const int set = static_cast<int>(operation->loadedStorageInfo()->getMetaData().setId);
        EXPECT_EQ(chain(*operation, 0)->location.mediumLabel, label(set, 1));
        EXPECT_EQ(operation->loadedStorageInfo()->getMetaData().mode, 1);
        EXPECT_EQ(drive->folderOf(good).readDiskLabel(nullptr, nullptr, nullptr, u"alice"), label(set, 1));
    }
}

// A file the disc cannot hold after what it took already takes nothing
// there: the disc is closed with the files before it, and the next disc gets
// the whole file.
TEST_F(MultiDiscStore, AFileTheDiscCannotHoldAnyMoreGoesWholeToTheNextDisc) {
    // A little room beyond the reserve: the small file fits, the first pass
    // of the larger one outgrows what is left.
    const int first = addDisc({true, 600000, 26000});
    const int second = addDisc();
    planInsert(first);
    dialog.plan(true);
    planInsert(second);
    dialog.plan(true);
    const std::string small = noise(1000, 13);
    const std::string large = noise(30000, 14);
    auto operation = run({fileItem("small.bin", small), fileItem("large.bin", large)});
    ASSERT_EQ(outcome(*operation), "ok");
    const int set = static_cast<int>(operation->loadedStorageInfo()->getMetaData().setId);
    EXPECT_EQ(operation->loadedStorageInfo()->getMetaData().mode, 2);
    const FileChunk* smallChunk = chain(*operation, 0);
    const FileChunk* largeChunk = chain(*operation, 1);
    EXPECT_EQ(smallChunk->location.mediumLabel, label(set, 1));
    EXPECT_EQ(onDisc(first, smallChunk->location.fileName), small);
    EXPECT_EQ(largeChunk->next, nullptr);
    EXPECT_EQ(largeChunk->location.mediumLabel, label(set, 2));
    EXPECT_EQ(onDisc(second, largeChunk->location.fileName), large);
    operation.reset();

    fs::remove(tree / "small.bin");
    fs::remove(tree / "large.bin");
    boxes.latest = second;
    RestoreOperation restore(drive, u"alice", {path("small.bin"), path("large.bin")}, {}, true, 0);
    restore.sink = &sink;
    ASSERT_EQ(outcome(restore), "ok");
    EXPECT_EQ(read(path("small.bin")), small);
    EXPECT_EQ(read(path("large.bin")), large);
}

TEST_F(MultiDiscStore, DiscThatFailsToRecordIsNotCountedAndAnotherIsAskedFor) {
    const int failing = addDisc({true, kDisc, kDisc, false, true});
    const int good = addDisc();
    planInsert(failing);
    planInsert(good);
    dialog.plan(true);
    auto operation = run({fileItem("data.bin", "payload")});
    ASSERT_EQ(outcome(*operation), "ok");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.toUtf8(), text(u"MsgWriteFailed") + ": the disc could not be recorded");
    const int set = static_cast<int>(operation->loadedStorageInfo()->getMetaData().setId);
    EXPECT_EQ(chain(*operation, 0)->location.mediumLabel, label(set, 1));
    EXPECT_EQ(onDisc(good, chain(*operation, 0)->location.fileName), "payload");
    EXPECT_EQ(operation->loadedStorageInfo()->getMetaData().mode, 1);
    EXPECT_EQ(dialog.shown().size(), 3u);
}

// The disc after the first of a spanned entry fails: only the part meant
// for it is written again, the first disc's part stays in the chain.
TEST_F(MultiDiscStore, ASpannedEntryKeepsItsFirstPartWhenTheNextDiscFailsToRecord) {
    const int first = addDisc();
    const int failing = addDisc({true, kDisc, kDisc, false, true});
    const int good = addDisc();
    planInsert(first);
    dialog.plan(true);
    planInsert(failing);
    planInsert(good);
    dialog.plan(true);
    const std::string data = noise(1500000, 12);
    auto operation = run({fileItem("spanned.bin", data)});
    ASSERT_EQ(outcome(*operation), "ok");
    const int set = static_cast<int>(operation->loadedStorageInfo()->getMetaData().setId);
    EXPECT_EQ(operation->loadedStorageInfo()->getMetaData().mode, 2);
    const FileChunk* chunk = chain(*operation, 0);
    ASSERT_TRUE(chunk && chunk->next);
    EXPECT_EQ(chunk->next->next, nullptr);
    EXPECT_EQ(chunk->location.mediumLabel, label(set, 1));
    EXPECT_EQ(chunk->next->location.mediumLabel, label(set, 2));
    EXPECT_EQ(onDisc(first, chunk->location.fileName) + onDisc(good, chunk->next->location.fileName), data);
}

// A copy that stopped at the limit with the last byte of its source holds
// the whole source: nothing is carried to another medium.
TEST_F(MultiDiscStore, CopyStoppedAtTheLimitAfterTheLastByteIsComplete) {
    folder->storeResult = 2;  // copies everything, then reports the limit
    ASSERT_EQ(store({fileItem("exact.txt", "fits exactly")}), "ok");
    EXPECT_EQ(chunkFiles().size(), 1u);
    fs::remove(tree / "exact.txt");
    folder->storeResult = 1;
    ASSERT_EQ(restore({path("exact.txt")}), "ok");
    EXPECT_EQ(read(path("exact.txt")), "fits exactly");
}

// Without a user a store that needs another disc ends instead of waiting.
TEST_F(MultiDiscStore, StoreWithoutAUserEndsWhenTheDriveHoldsNoUsableDisc) {
    struct Row {
        const char* name;
        std::optional<TestMultiDiscDevice::Medium> inDrive;
    };
    const std::vector<Row> rows = {
        {"empty drive", std::nullopt},
        {"disc that fails to record", TestMultiDiscDevice::Medium{true, kDisc, kDisc, false, true}},
        {"disc too small", TestMultiDiscDevice::Medium{true, 20000, 20000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        drive->eject();
        if (row.inDrive) drive->insert(addDisc(*row.inDrive));
        EXPECT_EQ(outcome(*run({fileItem("a.txt", noise(100000, 1))}, false)), "aborted");
    }
    EXPECT_TRUE(dialog.shown().empty());
}

// The disc requests run on the UI thread while the worker waits.
class MultiDiscStoreConcurrency : public MultiDiscStore {
protected:
    class Receiver : public OperationEventReceiver {
    public:
        void progressChanged(const CString&, ULONGLONG, ULONGLONG) override {}
        void statusChanged(const CString&) override {}
        void operationFinished(int, const std::any&) override {}
    };
};

TEST_F(MultiDiscStoreConcurrency, DiscRequestsRunOnTheUiThread) {
    planInsert(addDisc());
    dialog.plan(true);
    testsupport::HeadlessDispatcher ui;
    Receiver receiver;
    DispatchingEventSink uiSink(ui, receiver);
    auto operation = run({fileItem("ui.txt", "x")});
    operation->sink = &uiSink;
    std::string result;
    std::thread worker([&] { result = outcome(*operation); });
    worker.join();
    EXPECT_EQ(result, "ok");
    const auto shown = dialog.shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& request : shown) EXPECT_EQ(request.thread, ui.uiThreadId());
}

}  // namespace
