// The Outlook mail item end to end: backups of a simulated mailbox through
// the real backup operation onto a folder device, each run a PST chunk of
// what was new, and restores into an emptied mailbox through the real
// restore operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backup/FileOutputTarget.h"
#include "filesystem/FileBackupFixture.h"
#include "operations/BackupReport.h"
#include "operations/OperationTestSupport.h"
#include "operations/ReencryptOperation.h"
#include "outlook/MSOutlookFolderItem.h"
#include "outlook/MicrosoftOutlookBackupItem.h"
#include "outlook/OutlookErrors.h"
#include "outlook/OutlookItemChangeMonitor.h"
#include "outlook/OutlookMonitorHost.h"
#include "outlook/OutlookRecords.h"
#include "platform/com/Com.h"
#include "platform/mail/mapi/Mapi.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/mail/pst/PropValue.h"
#include "platform/mail/pst/PropertyMap.h"
#include "support/FaultInjectingDevice.h"
#include "support/HeadlessDispatcher.h"
#include "support/OutlookSim.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestMailEnvironment.h"
#include "support/TestOutlookMonitorHost.h"
#include "xml/LangDictionary.h"

namespace {

using namespace platform::pst;
using optest::outcome;
using testsupport::MailboxSnapshot;
namespace fs = std::filesystem;

// Noon of the given day in a fixed month; the day-of-week field stays 0, as SystemTimeToFileTime
// ignores it.
FILETIME dayTime(WORD day) {
    SYSTEMTIME parts{2026, 1, 0, day, 12, 0, 0, 0};
    FILETIME time{};
    SystemTimeToFileTime(&parts, &time);
    return time;
}

ULONG tagOf(const char16_t* member) {
    // The member name must be known to the property map, as the result is used unchecked.
    return findProperty(member)->tag;
}

std::u16string subjectOf(const testsupport::ItemSnapshot& item) {
    const auto subject = item.properties.find(PR_SUBJECT_W);
    // An item without a subject counts as the empty string; a subject held as any other type makes
    // std::get throw.
    return subject == item.properties.end() ? u"" : std::get<std::u16string>(subject->second);
}

// The folders at and below the store's top-level folder `top`, by their
// paths from it.
MailboxSnapshot subtree(const MailboxSnapshot& shot, const std::u16string& top) {
    // The first folder in map order whose path is top or ends in "/top" is the prefix; it and its
    // descendants are copied, re-rooted at top, so "Root/Box/Sub" becomes "Box/Sub" while
    // "Root/Boxes" is left out. Without a match the result is empty.
    MailboxSnapshot below;
    std::u16string prefix;
    for (const auto& [path, content] : shot.folders)
        if (path == top || path.ends_with(u"/" + top)) {
            prefix = path;
            break;
        }
    if (prefix.empty()) return below;
    for (const auto& [path, content] : shot.folders)
        if (path == prefix || path.starts_with(prefix + u"/")) below.folders[top + path.substr(prefix.size())] = content;
    return below;
}

// Outlook saves contacts and flagged mail again when it copies them: their
// modification time is theirs, not the backup's.
MailboxSnapshot withoutResaveTimes(MailboxSnapshot shot) {
    for (auto& [path, content] : shot.folders) {
        for (testsupport::ItemSnapshot& item : content.items)
            if (item.messageClass == u"IPM.Contact" || item.properties.contains(PR_FLAG_STATUS))
                item.properties.erase(PR_LAST_MODIFICATION_TIME);
        // Items are sorted by class and then subject, so the order in which a copy writes them
        // does not show in a diff.
        std::sort(content.items.begin(), content.items.end(), [](const auto& a, const auto& b) {
            return std::make_pair(a.messageClass, subjectOf(a)) < std::make_pair(b.messageClass, subjectOf(b));
        });
    }
    return shot;
}

std::vector<std::u16string> subjects(const MailboxSnapshot& shot) {
    std::vector<std::u16string> out;
    for (const auto& [path, content] : shot.folders)
        for (const auto& item : content.items) out.push_back(subjectOf(item));
    // Sorted across all folders, so a comparison ignores both folder and order.
    std::sort(out.begin(), out.end());
    return out;
}

class MailBackupRun : public BackupOperation {
public:
    MailBackupRun(std::shared_ptr<Device> device, const CString& path, const CString& cipher, const CString& password)
        : BackupOperation(std::move(device), u"alice", {path}, false, false, cipher, password, nullptr) {
        // No pause between retries, so runs whose stores fail do not slow the tests.
        waitBeforeRetry = [](DWORD) {};
    }
};

// Aborts the run once the copy into the PST has begun.
class AbortingSink : public optest::RecordingSink {
public:
    void onStatus(const CString& text) override {
        RecordingSink::onStatus(text);
        // Aborts from inside the status callback, and only when an operation was handed in.
        if (operation && text.Find(u"Working with Outlook: ") >= 0) operation->abort();
    }
    AbstractOperation* operation = nullptr;
};

class OutlookMailRoundTrip : public fstest::FileBackupFixture {
protected:
    void SetUp() override {
        FileBackupFixture::SetUp();
        // One COM apartment for each test, matched by CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        registerOutlookRecords();
        clearOutlookErrors();
        sim.installOutlook(12);
        mailbox = sim.createProfile();
        fillMailbox();
    }
    void TearDown() override {
        // Both path prefixes get an empty item maker, so the next test does not see the makers of
        // this one.
        registerPathItemMaker(u"///O/", {});
        registerPathItemMaker(u"///97/", {});
        clearOutlookErrors();
        CoUninitialize();
        // Counted after CoUninitialize, so every COM object, MAPI buffer and advise connection
        // made during the test must be released by then.
        const testsupport::OutlookSim::Counters left = sim.counters();
        EXPECT_EQ(left.comObjects, 0u) << "COM objects left alive";
        EXPECT_EQ(left.mapiBuffers, 0) << "MAPI buffers not freed";
        EXPECT_EQ(left.adviseConnections, 0) << "advise connections left";
        FileBackupFixture::TearDown();
    }

    void addMail(const std::u16string& folder, const std::u16string& subject, WORD day,
                 const PropertyBag& more = {}, const std::vector<PropertyBag>& attachments = {}) {
        addItem(folder, u"IPM.Note", subject, day, more, attachments);
    }
    void addItem(const std::u16string& folder, const std::u16string& messageClass, const std::u16string& subject,
                 WORD day, const PropertyBag& more = {}, const std::vector<PropertyBag>& attachments = {}) {
        // Subject and both times are written after `more` is copied, so they replace any of the
        // same keys it holds.
        PropertyBag properties = more;
        properties[PR_SUBJECT_W] = subject;
        properties[PR_CREATION_TIME] = dayTime(day);
        properties[PR_LAST_MODIFICATION_TIME] = dayTime(day);
        sim.addItem(mailbox, folder, messageClass, properties, attachments);
    }

    // Nested folders, an item of every class the restore copies, flagged
    // mail, a contact with a birthday and mail with an attachment.
    void fillMailbox() {
        sim.addFolder(mailbox, u"Box");
        addMail(u"Box", u"mail 1", 1);
        addMail(u"Box", u"with attachment", 2, {},
                {{{PR_ATTACH_FILENAME_W, std::u16string(u"a.txt")}, {PR_ATTACH_DATA_BIN, Binary{'h', 'i'}}}});
        addMail(u"Box", u"flagged", 3, {{PR_FLAG_STATUS, int32_t{2}}});
        sim.addFolder(mailbox, u"Box/Sub");
        addMail(u"Box/Sub", u"sub mail", 2);
        sim.addFolder(mailbox, u"Box/Sub/Deep");
        addMail(u"Box/Sub/Deep", u"deep mail", 1);
        sim.addFolder(mailbox, u"Box/Dates", u"IPF.Appointment");
        addItem(u"Box/Dates", u"IPM.Appointment", u"appointment", 4);
        sim.addFolder(mailbox, u"Box/People", u"IPF.Contact");
        // At noon: Outlook puts the contact's yearly events on the whole day.
        addItem(u"Box/People", u"IPM.Contact", u"Ann", 2,
                {{tagOf(u"Birthday"), dayTime(17)}, {tagOf(u"Anniversary"), dayTime(20)}});
        addItem(u"Box/People", u"IPM.DistList", u"friends", 2);
        sim.addFolder(mailbox, u"Box/Misc");
        const char16_t* classes[] = {u"IPM.Document", u"IPM.Activity", u"IPM.StickyNote", u"IPM.Post",
                                     u"REPORT.IPM.Note.NDR", u"IPM.Remote", u"IPM.Task", u"IPM.TaskRequest"};
        for (const char16_t* messageClass : classes) addItem(u"Box/Misc", messageClass, messageClass, 2);
        // Outside Box and without times; the tests check that it is never restored.
        sim.addItem(mailbox, u"Other", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"not chosen")}});
    }

    std::string backup(std::shared_ptr<Device> device = nullptr, const CString& path = u"///O/|Box",
                       IBackupHandlerEvents* sink = nullptr, AbortingSink* aborting = nullptr) {
        // Without a device the fixture's folder device is used; cipher and password are empty
        // unless a test sets them, so backups are unencrypted by default.
        MailBackupRun operation(device ? device : folder, path, cipher, password);
        operation.sink = sink;
        if (aborting) aborting->operation = &operation;
        const std::string result = outcome(operation);
        // The index is closed and the cache dropped, so chunks(), storedItem() and the next run
        // read the index file afresh.
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        StorageInfoOperation::DropCached();
        return result;
    }

    std::string restore(IBackupHandlerEvents* sink = nullptr, const CString& path = u"///O/|Box") {
        RestoreOperation operation(folder, u"alice", {path}, password, false,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        // The report stays null unless a test sets one before the restore.
        operation.ignoreReleaseDelayMs = 0;
        operation.sink = sink;
        operation.report = report;
        const std::string result = outcome(operation);
        StorageInfoOperation::DropCached();
        return result;
    }

    // The item's chunk records, newest first.
    std::vector<std::unique_ptr<FileChunk>> chunks() {
        std::vector<std::unique_ptr<FileChunk>> out;
        // Only children with the chunk sign are kept, so a folder record under the item is
        // skipped; an item never stored gives an empty list.
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(folder, u"alice"), 0);
        const auto record = index.find(u"///O/");
        if (record.isEnd()) return out;
        for (auto child = index.begin(record); !child.isEnd(); ++child)
            if (child.getSign() == ChunkType) out.emplace_back(child.createItemAs<FileChunk>(nullptr));
        return out;
    }
    std::unique_ptr<Outlook::MicrosoftOutlookBackupItem> storedItem() {
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(folder, u"alice"), 0);
        const auto record = index.find(u"///O/");
        return std::unique_ptr<Outlook::MicrosoftOutlookBackupItem>(
            record.createItemAs<Outlook::MicrosoftOutlookBackupItem>(nullptr));
    }
    // The subjects in a stored PST, read back unencrypted.
    std::vector<std::u16string> subjectsInChunk(const FileChunk& chunk) {
        const CString copy = tree.at("chunk.pst");
        // Removed first, so the copy holds only this chunk.
        fs::remove(copy.toUtf8());
        {
            FileOutputTarget target(copy, {}, false);
            EXPECT_TRUE(folder->restoreFile(chunk.location.fileName, &target, nullptr, nullptr,
                                            {FilesFolder, u"alice"}, nullptr));
            // Closed inside the block, so the copy is complete before the snapshot reads it.
            target.close();
        }
        return subjects(sim.snapshot(copy));
    }

    MailboxSnapshot box(const CString& store) { return withoutResaveTimes(subtree(sim.snapshot(store), u"Box")); }
    // Every folder of the store, the calendar and deleted items included,
    // but the unchosen "Other".
    MailboxSnapshot wholeMailbox(const CString& store) {
        MailboxSnapshot shot = withoutResaveTimes(sim.snapshot(store));
        // Every folder whose path ends in "Other" goes, whatever its depth.
        std::erase_if(shot.folders, [](const auto& folder) { return folder.first.ends_with(u"Other"); });
        return shot;
    }

    // A new default profile with an empty mailbox; its store.
    CString emptyMailbox() {
        static int number = 0;
        // A new profile name on every call within the process: Fresh1, Fresh2 and so on.
        return sim.createProfile(u"Fresh" + std::u16string(1, static_cast<char16_t>(u'0' + ++number)));
    }

    fs::path temporaryFolder() const { return tree / "cache" / "brimvel" / "tmp" / "brimvel"; }
    // The temporary PSTs of the runs (the name takes three letters of "BVOP").
    std::vector<std::string> temporaryPsts() const {
        std::vector<std::string> found;
        std::error_code error;
        // With the error_code overload a missing folder gives an empty list and does not throw.
        for (const auto& entry : fs::directory_iterator(temporaryFolder(), error))
            if (entry.path().filename().string().starts_with("BVO")) found.push_back(entry.path().filename());
        return found;
    }

    testsupport::OutlookSim sim;
    CString mailbox;
    CString cipher;
    CString password;
    std::shared_ptr<BackupReport> report;
};

TEST_F(OutlookMailRoundTrip, TwoBackupsRestoreIntoAnEmptyMailboxWithoutDuplicates) {
    ASSERT_EQ(backup(), "ok");
    // The first run stores the whole Box subtree as one chunk.
    ASSERT_EQ(chunks().size(), 1u);
    addMail(u"Box", u"fresh", 10);
    addMail(u"Box/Sub/Deep", u"fresh deep", 11);
    ASSERT_EQ(backup(), "ok");
    const auto stored = chunks();
    ASSERT_EQ(stored.size(), 2u);
    // front() is the newest chunk, that of the second run.
    EXPECT_EQ(subjectsInChunk(*stored.front()), (std::vector<std::u16string>{u"fresh", u"fresh deep"}))
        << "the second chunk holds only the new mail";
    const auto item = storedItem();
    ASSERT_TRUE(item);
    ASSERT_EQ(item->folders.size(), 1u);
    EXPECT_EQ(item->folders.front().name, u"Box");
    EXPECT_GT(item->folders.front().time, 0.0);
    // Box holds three mails of its own plus "fresh"; the mail in its subfolders is not counted, so
    // the count is 4.
    EXPECT_EQ(item->folders.front().old_count, 4);
    EXPECT_TRUE(temporaryPsts().empty());

    const MailboxSnapshot original = box(mailbox);
    // Box, Sub, Deep, Dates, People and Misc.
    ASSERT_EQ(original.folders.size(), 6u);
    const MailboxSnapshot whole = wholeMailbox(mailbox);
    const CString fresh = emptyMailbox();
    ASSERT_EQ(restore(), "ok");
    // The whole store is compared and not only Box, so a birthday or anniversary written into the
    // calendar by the restore would show up.
    EXPECT_EQ(testsupport::diff(whole, wholeMailbox(fresh)), "") << "no contact event left in the calendar";
    ASSERT_EQ(restore(), "ok");
    EXPECT_EQ(testsupport::diff(whole, wholeMailbox(fresh)), "") << "a second restore adds nothing";
    EXPECT_TRUE(subtree(sim.snapshot(fresh), u"Other").folders.empty()) << "only the chosen folder";
}

TEST_F(OutlookMailRoundTrip, ARunWithoutChangesStoresNoChunkAndTheBarePathCopiesNothing) {
    ASSERT_EQ(backup(), "ok");
    const auto first = chunks();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(backup(), "ok");
    const auto second = chunks();
    ASSERT_EQ(second.size(), 1u);
    // The unchanged run adds no chunk, and the stored one keeps its file name.
    EXPECT_EQ(second.front()->location.fileName, first.front()->location.fileName);
    EXPECT_TRUE(temporaryPsts().empty());

    // "///O/" alone: the folder stays known, unselected, and nothing is copied.
    addMail(u"Box", u"later", 12);
    // The bare path selects no folder, so "later" is not copied.
    ASSERT_EQ(backup(nullptr, u"///O/"), "ok");
    EXPECT_EQ(chunks().size(), 1u);
    const auto item = storedItem();
    ASSERT_TRUE(item);
    ASSERT_EQ(item->folders.size(), 1u);
    EXPECT_EQ(item->folders.front().old_count, 3) << "the count of the last run that chose it";
    EXPECT_TRUE(temporaryPsts().empty());
}

TEST_F(OutlookMailRoundTrip, AStoreFailingMidwayLeavesTheMessagesForTheNextRun) {
    ASSERT_EQ(backup(), "ok");
    addMail(u"Box", u"arrived", 10);
    auto failing = std::make_shared<testsupport::FaultInjectingDevice>(folder);
    // Returns -1 for any location not of the FilesFolder kind, and 0 for the rest.
    failing->storeFault = [](const CString&, const StorageLocation& location) {
        return location.kind == FilesFolder ? 0 : -1;
    };
    EXPECT_NE(backup(failing), "ok");
    EXPECT_EQ(chunks().size(), 1u);
    EXPECT_TRUE(temporaryPsts().empty());

    // The next run still finds "arrived", so the failed run did not move the folder's state
    // forward.
    ASSERT_EQ(backup(), "ok");
    const auto stored = chunks();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(subjectsInChunk(*stored.front()), std::vector<std::u16string>{u"arrived"});
}

TEST_F(OutlookMailRoundTrip, ACopyThatThrowsRefreshesTheMonitorAndLeavesNoPst) {
    testsupport::HeadlessDispatcher ui;
    testsupport::ScopedUiDispatcher installed(ui);
    testsupport::TestOutlookMonitorHost host;
    const size_t services = MailProfile::defaultProfile()->services().size();
    AbortingSink sink;
    // The sink is both the status sink and the one that aborts, so the run stops once the copy
    // into the PST has begun.
    EXPECT_EQ(backup(nullptr, u"///O/|Box", &sink, &sink), "aborted");
    EXPECT_EQ(host.updates().size(), 1u) << "the monitor watches again";
    EXPECT_TRUE(temporaryPsts().empty());
    // The count taken before the run must match, so the abort leaves no message service behind in
    // the default profile.
    EXPECT_EQ(MailProfile::defaultProfile()->services().size(), services) << "no service left in the profile";
    // The monitor is stopped on the dispatcher before the host is destroyed.
    ui.sendSync([&host] { host.monitor.stop(); });
}

TEST_F(OutlookMailRoundTrip, WithoutOutlookTheRestoreSaysSoAndReportsIt) {
    ASSERT_EQ(backup(), "ok");
    testsupport::TestMailEnvironment environment;
    // Version 0: no Outlook for the restore to use.
    environment.outlookVersion = 0;
    testsupport::ScriptedMessageBoxService boxes;
    optest::ScopedBoxService installed(boxes);
    optest::ReportLines lines;
    report = std::make_shared<BackupReport>();
    optest::RecordingSink sink;
    // The outcome is not checked; only the box shown and the report line are.
    restore(&sink);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().key, u"MsgOutlookNotInstalledOnRestore");
    // The report gets the same text as the box the user saw.
    EXPECT_EQ(lines.lines,
              std::vector<std::string>{CLangDictionary::Translate(u"MsgOutlookNotInstalledOnRestore").toUtf8()});
}

TEST_F(OutlookMailRoundTrip, AMeetingItemIsReportedAndTheRestRestored) {
    addItem(u"Box", u"IPM.Schedule.Meeting.Request", u"Meet", 2);
    ASSERT_EQ(backup(), "ok");
    MailboxSnapshot expected = box(mailbox);
    // The meeting request is taken out of what the restore must produce, as it is not copied.
    std::erase_if(expected.folders[u"Box"].items, [](const auto& item) { return subjectOf(item) == u"Meet"; });
    const CString fresh = emptyMailbox();
    optest::ReportLines lines;
    report = std::make_shared<BackupReport>();
    EXPECT_EQ(restore(), "ok");
    EXPECT_EQ(testsupport::diff(expected, box(fresh)), "");
    // The report names the folder and the subject of the item that failed to copy.
    EXPECT_EQ(lines.lines, std::vector<std::string>{"Box: failed to copy item \"Meet\""});
}

TEST_F(OutlookMailRoundTrip, AReencryptionRewritesEveryChunkRecordAndTheRestoreIsComplete) {
    cipher = u"AES";
    password = u"old";
    ASSERT_EQ(backup(), "ok");
    addMail(u"Box", u"fresh", 10);
    ASSERT_EQ(backup(), "ok");
    const auto before = chunks();
    ASSERT_EQ(before.size(), 2u);

    // Moves the backups from AES under "old" to FastAES under "new".
    ReencryptOperation operation(folder, u"alice", u"old", u"FastAES", u"new", false, true);
    ASSERT_EQ(outcome(operation), "ok");
    StorageInfoOperation::DropCached();
    const auto after = chunks();
    ASSERT_EQ(after.size(), 2u);
    // Both lists are newest first, so entries with the same index are the same chunk before and
    // after.
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CString(after[i]->cipher), u"FastAES");
        EXPECT_NE(CString(after[i]->md5Hash), CString(before[i]->md5Hash)) << "stored again under the new key";
    }

    // The restore must use the new password, as every chunk now is under the new key.
    password = u"new";
    const MailboxSnapshot original = box(mailbox);
    const CString fresh = emptyMailbox();
    ASSERT_EQ(restore(), "ok");
    EXPECT_EQ(testsupport::diff(original, box(fresh)), "");
}

TEST_F(OutlookMailRoundTrip, FolderTimesOnlyRise) {
    ASSERT_EQ(backup(), "ok");
    const double first = storedItem()->folders.front().time;
    // An old message moved in is copied, but it does not set the time back.
    addMail(u"Box", u"moved in", 1);
    ASSERT_EQ(backup(), "ok");
    const auto stored = chunks();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(subjectsInChunk(*stored.front()), std::vector<std::u16string>{u"moved in"});
    const auto item = storedItem();
    EXPECT_EQ(item->folders.front().time, first);
    // Three mails of Box's own plus "moved in".
    EXPECT_EQ(item->folders.front().old_count, 4);
    // Every folder state the item keeps has a time set, not only the selected folder.
    for (const auto& [path, state] : item->folderStates) EXPECT_GT(state.time, 0.0) << path.toUtf8();
}

TEST_F(OutlookMailRoundTrip, ASecondBackupOfTheSameObjectDoesNothing) {
    Outlook::MicrosoftOutlookBackupItem item(u"///O/|Box", nullptr);
    item.setSelection(u"///O/|Box");
    MailBackupRun operation(folder, u"///O/|Box", {}, {});
    item.backup(&operation, {});
    // The first call makes a chunk and leaves its PST for the store.
    ASSERT_TRUE(item.newChunk);
    const unsigned long opens = sim.counters().storeOpens;
    const double time = item.folders.front().time;
    // The same object backed up again: Outlook is not opened a second time, no chunk is added and
    // the folder time does not move.
    item.backup(&operation, {});
    EXPECT_EQ(sim.counters().storeOpens, opens) << "Outlook is not asked again";
    EXPECT_EQ(item.chunks.size(), 1u);
    EXPECT_EQ(item.folders.front().time, time);
    EXPECT_EQ(temporaryPsts().size(), 1u) << "the placeholder is gone, the PST waits for the store";
}

// Takes the run's PST as Outlook does while it still has it open: shared,
// with the first bytes locked; or, never letting go, open for itself alone.
class HoldingMonitorHost final : public OutlookMonitorHost {
public:
    HoldingMonitorHost(fs::path temp, DWORD shareMode) : temp_(std::move(temp)), shareMode_(shareMode) {
        // Installed as the global monitor host for its lifetime; the destructor removes it before
        // letting the files go.
        setOutlookMonitorHost(this);
    }
    ~HoldingMonitorHost() override {
        setOutlookMonitorHost(nullptr);
        letGo();
    }
    OutlookItemChangeMonitor& outlookMonitor() override { return monitor_; }
    void stopOutlookMonitor() override {}
    // On each monitor update every .pst in the temporary folder is opened with the share mode; a
    // shared open also locks the first 512 bytes, and an open that fails is skipped.
    void updateOutlookMonitor(const CString&) override {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(temp_, error)) {
            if (entry.path().extension() != ".pst") continue;
            const HANDLE file = CreateFileW(CString::fromUtf8(entry.path().string()), GENERIC_READ | GENERIC_WRITE,
                                            shareMode_, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE) continue;
            if (shareMode_ != 0) LockFile(file, 0, 0, 512, 0);
            held_.push_back(file);
        }
    }
    void addOutlookChange(const CString&) override {}

    size_t held() const { return held_.size(); }
    void letGo() {
        for (const HANDLE file : held_) CloseHandle(file);
        held_.clear();
    }

private:
    fs::path temp_;
    DWORD shareMode_;
    std::vector<HANDLE> held_;
    OutlookItemChangeMonitor monitor_;
};

TEST_F(OutlookMailRoundTrip, APstStillHeldIsStoredWhole) {
    testsupport::HeadlessDispatcher ui;
    testsupport::ScopedUiDispatcher installed(ui);
    HoldingMonitorHost host(temporaryFolder(), FILE_SHARE_READ | FILE_SHARE_WRITE);
    // The run asks the monitor to update while its PST is there, and the host takes the file then.
    ASSERT_EQ(backup(), "ok");
    // The file was held during the run, yet the backup ended ok.
    EXPECT_EQ(host.held(), 1u);
    host.letGo();
    const MailboxSnapshot original = box(mailbox);
    const CString fresh = emptyMailbox();
    ASSERT_EQ(restore(), "ok");
    EXPECT_EQ(testsupport::diff(original, box(fresh)), "");
}

TEST_F(OutlookMailRoundTrip, APstNeverLetGoEndsTheItemWithTheOutlookError) {
    testsupport::HeadlessDispatcher ui;
    testsupport::ScopedUiDispatcher installed(ui);
    // Real time: the monitor's steps are waited for on the clock. The wait
    // for the PST takes its six seconds.
    HoldingMonitorHost host(temporaryFolder(), 0);
    optest::ReportLines lines;
    MailBackupRun operation(folder, u"///O/|Box", {}, {});
    operation.report = std::make_shared<BackupReport>();
    outcome(operation);
    EXPECT_EQ(host.held(), 1u);
    // The error is reported under the item's full path.
    EXPECT_EQ(lines.lines,
              std::vector<std::string>{"///O/|Box: " + CLangDictionary::Translate(u"ErrFailedGetOutlookData").toUtf8()});
    EXPECT_TRUE(chunks().empty());
    // Nothing deletes a file whose holder forbids it, as on Windows: only the
    // held PST is left, for the temporary folder's clean-up at exit.
    const auto left = temporaryPsts();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.front().ends_with(".pst"));
    host.letGo();
}

// A chunk run that moves every chunk it is handed.
class MovingChunkRun : public ChunkOperation {
public:
    // No device; only processChunk is used here, and execute does nothing.
    MovingChunkRun() : ChunkOperation(nullptr, u"alice") {}
    void processChunk(FileChunk* chunk, BackupItem*) override {
        // Each chunk it is handed gets "-moved" on its file name and the FastAES cipher, with its
        // hash unchanged, so a rewritten record is easy to see.
        chunk->location.fileName = CString(chunk->location.fileName) + u"-moved";
        chunk->cipher = u"FastAES";
        ++visits;
    }
    void execute() override {}
    int getOperationType() override { return OperationReencrypt; }
    int visits = 0;
};

TEST_F(OutlookMailRoundTrip, AChunkRunRewritesEachChunkRecordFromItsOwnChunkInPlace) {
    // An index built by hand under the tree: the item, a folder record below it and three chunks,
    // a, b and c, inserted in that order.
    BackupStorageInfo view(std::make_unique<Index::FileStorageIndex>(tree.at("index.dat"), 1));
    Index::FileStorageIndex& index = *view.getIndex();
    {
        Outlook::MicrosoftOutlookBackupItem item(&view);
        item.folders.push_back({u"Box", 1.0, 3, false});
        const auto record = index.insert(index.root(), &item);
        Outlook::MSOutlookFolderItem folderRecord(u"Box", &view);
        index.insert(record, &folderRecord);
        for (const char16_t* name : {u"a", u"b", u"c"}) {
            FileChunk chunk;
            chunk.location.fileName = name;
            chunk.md5Hash = CString(name) + u"5";
            chunk.storedSize = 3;
            index.insert(record, &chunk);
        }
    }
    const auto record = index.find(u"///O/");
    std::unique_ptr<BackupItem> item(record.createItemAs<BackupItem>(&view));
    ASSERT_TRUE(item);
    MovingChunkRun run;
    item->forEachChunk(&run, record);
    // A second pass over the same item visits no chunk.
    item->forEachChunk(&run, record);
    EXPECT_EQ(run.visits, 3) << "once per object";
    view.addItem(record, std::move(item));
    // Writes the item with the chunks the run changed back into the index.
    view.writeIndex(index);

    std::vector<std::string> children;
    for (auto child = index.begin(index.find(u"///O/")); !child.isEnd(); ++child) {
        if (child.getSign() != ChunkType) {
            children.push_back("other " + child.getName().toUtf8());
            continue;
        }
        std::unique_ptr<FileChunk> chunk(child.createItemAs<FileChunk>(nullptr));
        children.push_back(CString(chunk->location.fileName).toUtf8() + " " + CString(chunk->cipher).toUtf8() + " " +
                           CString(chunk->md5Hash).toUtf8());
    }
    // Chunks come newest first, each in its own record with its own hash, and the folder record is
    // kept after them.
    EXPECT_EQ(children, (std::vector<std::string>{"c-moved FastAES c5", "b-moved FastAES b5", "a-moved FastAES a5",
                                                  "other Box"}));
}

TEST_F(OutlookMailRoundTrip, OutlookErrorLinesReachTheReportOfARunWithoutAUser) {
    const NodeId unreadable = sim.addItem(mailbox, u"Box", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"unreadable")}});
    // The fault point is named after the entry id of that one message.
    const std::string openPoint = "MAPI.OpenEntry." + sim.open(mailbox)->entryId(unreadable).text().toUtf8();
    // Interactive first; faults are reset and the target removed after each pass, so the second
    // starts from no backup.
    for (const bool interactive : {true, false}) {
        SCOPED_TRACE(interactive);
        // Rows without their time make the copy open each message; one will not.
        sim.armFault("MAPI.Row.NoLastModificationTime", platform::faults::Rule::always(MAPI_E_NOT_FOUND));
        sim.armFault(openPoint, platform::faults::Rule::always(MAPI_E_NO_ACCESS));
        optest::ReportLines lines;
        optest::RecordingSink sink;
        MailBackupRun operation(folder, u"///O/|Box", {}, {});
        operation.report = std::make_shared<BackupReport>();
        if (interactive) operation.sink = &sink;
        // The unreadable message does not fail the run.
        ASSERT_EQ(outcome(operation), "ok");
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        StorageInfoOperation::DropCached();
        if (interactive) {
            EXPECT_TRUE(lines.lines.empty()) << "a user saw them on the page";
        } else {
            ASSERT_EQ(lines.lines.size(), 1u);
            // Without a user the Outlook error lines go to the report under the translated
            // heading, a newline and then the first "[ " line.
            EXPECT_TRUE(lines.lines.front().starts_with(CLangDictionary::Translate(u"MsgOutlookErrors").toUtf8() + "\n[ "))
                << lines.lines.front();
        }
        platform::faults::reset();
        fs::remove_all(tree / "target");
    }
}

// A copy that fails before anything is copied is a counted error of the run,
// whether or not a user saw Outlook's page and whether or not it left lines.
TEST_F(OutlookMailRoundTrip, AFailedCopyIsAnErrorOfTheRun) {
    const std::string outlookErrors = CLangDictionary::Translate(u"MsgOutlookErrors").toUtf8() + "\n";
    const std::string logonLines =
        "[ MapiOutlookData::LogonMAPI ] error: can't create session ( MAPILogonEx ), error code = 0x80040111\n"
        "[ MapiOutlookData::Backup ] <error> can't logon MAPI session \n";
    struct Case {
        const char* what;
        bool interactive;
        std::function<void()> arrange;
        std::string line;
    };
    // The logon cases expect the same lines with or without a user; the store-less profile expects
    // only the translated error. Faults are reset after each case, but the default profile set by
    // the third case stays until the test ends.
    const Case cases[] = {
        {"logon refused, no user", false,
         [this] { sim.armFault("MAPI.Logon", platform::faults::Rule::always(MAPI_E_LOGON_FAILED)); },
         outlookErrors + logonLines},
        {"logon refused, a user", true,
         [this] { sim.armFault("MAPI.Logon", platform::faults::Rule::always(MAPI_E_LOGON_FAILED)); },
         outlookErrors + logonLines},
        {"a profile without stores", false,
         [] {
             ASSERT_EQ(MailProfile(u"Empty").create(), ERROR_SUCCESS);
             ASSERT_EQ(MailProfile::setDefaultProfile(u"Empty"), ERROR_SUCCESS);
         },
         CLangDictionary::Translate(u"ErrFailedGetOutlookData").toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        optest::ReportLines lines;
        optest::RecordingSink sink;
        MailBackupRun operation(folder, u"///O/|Box", {}, {});
        operation.report = std::make_shared<BackupReport>();
        if (c.interactive) operation.sink = &sink;
        outcome(operation);
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        StorageInfoOperation::DropCached();
        EXPECT_EQ(lines.lines, std::vector<std::string>{c.line});
        // A copy that fails before anything is copied stores no chunk.
        EXPECT_TRUE(chunks().empty());
        platform::faults::reset();
    }
}

}  // namespace
