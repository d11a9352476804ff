/*
 * Tests the MAPI copy of Outlook folders into a temporary store file, from copying one folder's
 * messages up to a whole Backup run. FolderCopyData re-exports protected members of
 * MapiOutlookData so each stage can be called directly. MapiFolderCopy logs on to a simulated
 * profile holding a folder "Box" with three messages and an empty target folder. MapiBackup adds
 * running settings and logs off, so its tests call Backup from the start. Faults armed on the
 * simulator make single MAPI calls fail; error lines, folder states, records and store snapshots
 * then show what each stage did.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "OutlookErrorLines.h"
#include "operations/OperationTestSupport.h"
#include "outlook/MSOutlookFolderItem.h"
#include "outlook/Mapi32Lib.h"
#include "outlook/MapiFolder.h"
#include "outlook/MapiOutlookData.h"
#include "outlook/OutlookErrors.h"
#include "outlook/OutlookFolderRecords.h"
#include "outlook/OutlookPstFiles.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/BackupErrors.h"
#include "support/ManualClock.h"
#include "support/OutlookSim.h"
#include "support/TestErrorPageViewer.h"

namespace {

using platform::faults::Rule;
using namespace platform::pst;

using outlooktest::errorLines;

// The messages of one folder, without the whole backup around them.
class FolderCopyData : public mapi::MapiOutlookData {
public:
    explicit FolderCopyData(AbstractOperation* operation = nullptr) : MapiOutlookData(operation) {}

    using IOutlookData::currentPath_;
    using IOutlookData::folderStates_;
    using MapiOutlookData::BackupFolderMessages;
    using MapiOutlookData::BackupOneFolder;
    using MapiOutlookData::BackupOneStore;
    using MapiOutlookData::LoadStoresForBackup;
    using MapiOutlookData::LogonMAPI;
    using MapiOutlookData::LookupFolderState;
    using MapiOutlookData::m_ansiStore;
    using MapiOutlookData::m_pSession;
    using MapiOutlookData::m_selectedFolders;
    using MapiOutlookData::OpenTargetFolder;
    using MapiOutlookData::PrepareStores;
};

// Noon on the given day of one fixed month, as a UTC FILETIME; the items differ only in the day.
FILETIME dayTime(WORD day) {
    SYSTEMTIME parts{2026, 1, 0, day, 12, 0, 0, 0};
    FILETIME time{};
    SystemTimeToFileTime(&parts, &time);
    return time;
}

// What the copy compares: the time as a local-time OLE date.
DATE localDate(FILETIME time) {
    FILETIME local{};
    SYSTEMTIME parts{};
    DATE date = 0.0;
    FileTimeToLocalFileTime(&time, &local);
    FileTimeToSystemTime(&local, &parts);
    SystemTimeToVariantTime(&parts, &date);
    return date;
}

class MapiFolderCopy : public testsupport::OutlookSimTest {
protected:
    // Every message has the subject "mail" and only the modification day differs, so the copy can
    // tell them apart only by time and entry id.
    void SetUp() override {
        clearOutlookErrors();
        storePath = sim.createProfile();
        sim.addFolder(storePath, u"Box");
        for (WORD day : {1, 2, 3})
            items.push_back(
                sim.addItem(storePath, u"Box", u"IPM.Note",
                            {{PR_SUBJECT_W, std::u16string(u"mail")}, {PR_LAST_MODIFICATION_TIME, dayTime(day)}}));
        // The logon must come before openDefaultStore, which reads the session's store table.
        data = std::make_unique<FolderCopyData>();
        ASSERT_TRUE(data->LogonMAPI());
        store = openDefaultStore();
        ASSERT_FALSE(store.IsEmpty());
        source = folder(u"Box");
        // The target is created under the root of the same store as the source.
        target = store.GetRootFolder().CreateFolder(FOLDER_GENERIC, u"Copy", u"", MAPI_UNICODE);
        ASSERT_FALSE(source.IsEmpty());
        ASSERT_FALSE(target.IsEmpty());
    }
    void TearDown() override {
        // The folder and store wrappers are emptied before the session logs off, so none is
        // released after its session has ended.
        source = target = CMapiFolder();
        store = CMsgStore();
        if (data) data->LogoffMAPI(0);
        data.reset();
        clearOutlookErrors();
        testsupport::OutlookSimTest::TearDown();
    }

    // Opens the store in the first row of the session's store table; any failed step returns an
    // empty store.
    CMsgStore openDefaultStore() {
        IMAPITable* table = nullptr;
        if (FAILED(data->m_pSession->GetMsgStoresTable(0, &table))) return {};
        MapiTable stores(table);
        if (SetColumnsWithRetry(stores.Get(), {PR_ENTRYID}) != S_OK || !stores.SeekFirstRow()) return {};
        const SPropValue* id = stores.FindProp(PR_ENTRYID);
        IMsgStore* opened = nullptr;
        if (!id ||
            FAILED(data->m_pSession->OpenMsgStore(0, id->Value.bin.cb, reinterpret_cast<LPENTRYID>(id->Value.bin.lpb),
                                                  &IID_IMsgStore, MAPI_BEST_ACCESS, &opened)))
            return {};
        return CMsgStore(opened);
    }

    // Searches only the direct children of the store root, by exact name; an empty folder means
    // none matched.
    CMapiFolder folder(const CString& name) {
        CMapiFolder root = store.GetRootFolder();
        for (CMapiFolder sub = root.FirstSubfolder(0); !sub.IsEmpty(); sub = root.NextSubfolder(0))
            if (sub.Name(MAPI_UNICODE) == name) return sub;
        return {};
    }

    // The entry id as text. It is the key a record holds and also part of the per-item fault name.
    CString key(NodeId item) const { return sim.open(storePath)->entryId(item).text(); }
    std::string openPoint(NodeId item) const { return "MAPI.OpenEntry." + key(item).toUtf8(); }

    // Points the cache directory into the simulated tree for the whole test.
    const testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (sim.tree() / "cache").string()};
    testsupport::ManualClock clock;
    CString storePath;
    std::vector<NodeId> items;
    std::unique_ptr<FolderCopyData> data;
    CMsgStore store;
    CMapiFolder source;
    CMapiFolder target;
};

// The boundary is exclusive, so day 3 is always copied. An older item is copied only when a record
// exists and lacks its key; without a record only the time decides. count is every row seen, and
// with a record all three keys are present afterwards.
TEST_F(MapiFolderCopy, CopiesNewerMessagesAndOlderOnesTheRecordDoesNotHold) {
    // Items of days 1, 2 and 3; the boundary is day 2 (equal is not newer).
    struct Case {
        const char* what;
        bool withRecord;
        std::vector<int> known;  // items already in the record
        int copied;
    } cases[] = {
        {"no record: only the newer one", false, {}, 1},
        {"all known: only the newer one", true, {0, 1, 2}, 1},
        {"older ones known: only the newer one", true, {0, 1}, 1},
        {"one moved in", true, {1, 2}, 2},
        {"first run of a record", true, {}, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new target folder, so copied counts do not add up across cases.
        target = store.GetRootFolder().CreateFolder(FOLDER_GENERIC, u"Copy " + CString::fromUtf8(std::to_string(++n)),
                                                    u"", MAPI_UNICODE);
        ASSERT_FALSE(target.IsEmpty());
        Outlook::MSOutlookFolderItem record(u"Box", nullptr);
        for (int i : c.known) record.AddItem(_bstr_t(key(items[i]).GetString()));
        DATE newest = 0.0;
        int count = 0;

        data->BackupFolderMessages(target, source, localDate(dayTime(2)), newest, count,
                                   c.withRecord ? &record : nullptr);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(target.GetItemsCount(), c.copied);
        EXPECT_EQ(newest, localDate(dayTime(3)));
        if (c.withRecord) {
            EXPECT_EQ(record.keys.size(), 3u);
            for (const NodeId item : items) EXPECT_TRUE(record.HasItem(_bstr_t(key(item).GetString())));
        }
        EXPECT_EQ(errorLines(), std::vector<CString>{});
    }
}

// A failed CopyMessages marks no keys and leaves newest alone, so a retry with the same record
// copies all three.
TEST_F(MapiFolderCopy, AFailedCopyLeavesTheRecordForTheNextRun) {
    Outlook::MSOutlookFolderItem record(u"Box", nullptr);
    DATE newest = 0.0;
    int count = 0;
    sim.armFault("MAPI.CopyMessages", Rule::once(MAPI_E_CALL_FAILED));
    data->BackupFolderMessages(target, source, 0.0, newest, count, &record);
    EXPECT_EQ(target.GetItemsCount(), 0);
    EXPECT_TRUE(record.keys.empty()) << "nothing was copied, so nothing is marked";
    EXPECT_EQ(newest, 0.0);
    EXPECT_EQ(errorLines().size(), 1u);

    data->BackupFolderMessages(target, source, 0.0, newest, count, &record);
    EXPECT_EQ(target.GetItemsCount(), 3);
    EXPECT_EQ(record.keys.size(), 3u);
    EXPECT_EQ(newest, localDate(dayTime(3)));
}

// A row without its time is read from the message itself. If that open fails, the item is skipped,
// not marked, and logged once, while later rows are still copied: 2 of 3 here.
TEST_F(MapiFolderCopy, ARowWithoutTimeIsReadFromTheMessageOrSkipped) {
    // The first two rows come without their time; the second message will
    // not open.
    sim.armFault("MAPI.Row.NoLastModificationTime", Rule::times(2, MAPI_E_NOT_FOUND));
    sim.armFault(openPoint(items[1]), Rule::once(MAPI_E_NO_ACCESS));
    Outlook::MSOutlookFolderItem record(u"Box", nullptr);
    DATE newest = 0.0;
    int count = 0;
    data->BackupFolderMessages(target, source, 0.0, newest, count, &record);
    EXPECT_EQ(target.GetItemsCount(), 2);
    EXPECT_TRUE(record.HasItem(_bstr_t(key(items[0]).GetString())));
    EXPECT_FALSE(record.HasItem(_bstr_t(key(items[1]).GetString())));
    EXPECT_EQ(newest, localDate(dayTime(3)));
    EXPECT_EQ(errorLines(), std::vector<CString>{u"[ MapiOutlookData::CollectItemsToBackup ] can't open entry, error = "
                                                 u"0x80070005, entryID = " +
                                                 key(items[1])});
}

// The always-failing contents-table fault shows an empty folder never asks for a table: nothing is
// logged and count becomes 0. The non-empty folder then hits the fault and logs it, yet count
// still becomes 3.
TEST_F(MapiFolderCopy, AnEmptyFolderOpensNoContentsTable) {
    sim.addFolder(storePath, u"Empty");
    CMapiFolder empty = folder(u"Empty");
    sim.armFault("MAPI.GetContentsTable", Rule::always(MAPI_E_CALL_FAILED));
    DATE newest = 0.0;
    int count = -1;
    data->BackupFolderMessages(target, empty, 0.0, newest, count, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    data->BackupFolderMessages(target, source, 0.0, newest, count, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(errorLines(), std::vector<CString>{u"[ MapiOutlookData::CollectItemsToBackup ] can't get content table "
                                                 u"of folder: Box, nothing to backup :("});
}

// The empty path leaves time and count as given. An unknown path resets them to 0 and -1 and
// stores that state. A known path keeps the time passed in but takes its stored count.
TEST_F(MapiFolderCopy, AFolderMetFirstIsCopiedWholeAndAKnownOneKeepsTheTimeGiven) {
    data->folderStates_[u"Box/Known"] = {5.0, 7};
    struct Case {
        const char16_t* path;
        DATE time;
        int count;
    } cases[] = {{u"", 3.0, 9}, {u"Box/New", 0.0, -1}, {u"Box/Known", 3.0, 7}};
    for (const Case& c : cases) {
        DATE time = 3.0;
        int count = 9;
        data->LookupFolderState(c.path, time, count);
        EXPECT_EQ(time, c.time) << CString(c.path).toUtf8();
        EXPECT_EQ(count, c.count) << CString(c.path).toUtf8();
    }
    // Only the unknown path added an entry; the empty path added none.
    EXPECT_EQ(data->folderStates_.size(), 2u);
    EXPECT_EQ(data->folderStates_[u"Box/New"].old_count, -1);
    EXPECT_EQ(data->folderStates_[u"Box/New"].time, 0.0);
}

// A subfolder of `parent` by name, or an empty folder.
CMapiFolder child(CMapiFolder& parent, const CString& name) {
    for (CMapiFolder sub = parent.FirstSubfolder(MAPI_UNICODE); !sub.IsEmpty();
         sub = parent.NextSubfolder(MAPI_UNICODE))
        if (sub.Name(MAPI_UNICODE) == name) return sub;
    return {};
}

// The folder's container class, or an empty string when the read fails or gives no value.
CString containerClass(CMapiFolder& folder) {
    SPropValuePtr value;
    if (FAILED(IMapi32Lib().HrGetOneProp(folder.Get(), PR_CONTAINER_CLASS_W, value.Address())) || !value) return {};
    return CString(value->Value.lpszW);
}

// Subfolders are made in the copy with their container class, including empty ones, and walked
// recursively. Each subfolder's count goes into folderStates_ under its path, while the top
// folder's count is only returned. currentPath_ is empty again afterwards.
TEST_F(MapiFolderCopy, AFolderIsCopiedWithItsSubfoldersAndANewSubfolderWhole) {
    sim.addFolder(storePath, u"Box/Dates", u"IPF.Appointment");
    sim.addItem(storePath, u"Box/Dates", u"IPM.Appointment", {{PR_LAST_MODIFICATION_TIME, dayTime(4)}});
    sim.addFolder(storePath, u"Box/Hollow");
    sim.addFolder(storePath, u"Box/Hollow/Deep");
    sim.addItem(storePath, u"Box/Hollow/Deep", u"IPM.Note", {{PR_LAST_MODIFICATION_TIME, dayTime(1)}});
    source = folder(u"Box");
    DATE newest = 0.0;
    int count = -1;

    CMapiFolder copy = data->BackupOneFolder(target, source, 0.0, newest, count);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copy.GetItemsCount(), 3);
    EXPECT_EQ(count, 3) << "the top folder's own count, not its last subfolder's";
    EXPECT_EQ(newest, localDate(dayTime(4)));
    CMapiFolder dates = child(copy, u"Dates");
    EXPECT_EQ(dates.GetItemsCount(), 1);
    EXPECT_EQ(containerClass(dates), u"IPF.Appointment");
    CMapiFolder hollow = child(copy, u"Hollow");
    ASSERT_FALSE(hollow.IsEmpty()) << "an empty folder is made";
    EXPECT_EQ(hollow.GetItemsCount(), 0);
    CMapiFolder deep = child(hollow, u"Deep");
    EXPECT_EQ(deep.GetItemsCount(), 1) << "and its subfolders walked";
    EXPECT_TRUE(data->currentPath_.empty());
    EXPECT_EQ(data->folderStates_[u"Box/Dates"].old_count, 1);
    EXPECT_EQ(data->folderStates_[u"Box/Hollow"].old_count, 0);
    EXPECT_EQ(data->folderStates_[u"Box/Hollow/Deep"].old_count, 1);
    EXPECT_EQ(data->folderStates_.count(u"Box"), 0u) << "the top folder's state is the caller's";
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    // Next run from the newest time: only what is new, and a new subfolder
    // whole, old items included.
    sim.addFolder(storePath, u"Box/Later");
    sim.addItem(storePath, u"Box/Later", u"IPM.Note", {{PR_LAST_MODIFICATION_TIME, dayTime(1)}});
    sim.addItem(storePath, u"Box/Dates", u"IPM.Appointment", {{PR_LAST_MODIFICATION_TIME, dayTime(5)}});
    source = folder(u"Box");
    CMapiFolder second = store.GetRootFolder().CreateFolder(FOLDER_GENERIC, u"Second", u"", MAPI_UNICODE);
    count = 3;
    // With newest (day 4) as the boundary, Box copies nothing and Dates copies only its day-5
    // item. Later copies its day-1 item because Later had no stored state and is copied whole.
    CMapiFolder next = data->BackupOneFolder(second, source, newest, newest, count);
    ASSERT_FALSE(next.IsEmpty());
    EXPECT_EQ(next.GetItemsCount(), 0);
    CMapiFolder nextDates = child(next, u"Dates");
    EXPECT_EQ(nextDates.GetItemsCount(), 1);
    CMapiFolder later = child(next, u"Later");
    EXPECT_EQ(later.GetItemsCount(), 1);
    EXPECT_EQ(newest, localDate(dayTime(5)));
}

// An empty folder on either side gives an empty copy and one error line each, and currentPath_ is
// left empty.
TEST_F(MapiFolderCopy, NoFolderNoCopy) {
    DATE newest = 0.0;
    int count = 0;
    CMapiFolder none;
    EXPECT_TRUE(data->BackupOneFolder(none, source, 0.0, newest, count).IsEmpty());
    EXPECT_TRUE(data->BackupOneFolder(target, none, 0.0, newest, count).IsEmpty());
    EXPECT_EQ(errorLines(),
              (std::vector<CString>{u"[ MapiOutlookData::IsValidObjects ] <error> targetFolder object is empty",
                                    u"[ MapiOutlookData::IsValidObjects ] <error> sourceFolder object is empty"}));
    EXPECT_TRUE(data->currentPath_.empty());
}

// Both stores are listed in profile order with their default flag, but PrepareStores opens only
// the default one, so the store-open counter rises by exactly one.
TEST_F(MapiFolderCopy, OnlyTheDefaultStoreIsOpened) {
    CString archivePath;
    const ServiceUid archive = sim.addStore(u"Archive", StoreFormat::Unicode, archivePath);
    for (const bool secondDefault : {false, true}) {
        SCOPED_TRACE(secondDefault ? "the second store is the default" : "the first store is the default");
        if (secondDefault) sim.setDefaultStore(archive);
        std::vector<mapi::MapiStoreInfo> stores;
        ASSERT_TRUE(data->LoadStoresForBackup(stores));
        ASSERT_EQ(stores.size(), 2u);
        EXPECT_EQ(stores[0].name, u"Mailbox");
        EXPECT_EQ(stores[0].isDefault, !secondDefault);
        EXPECT_EQ(stores[1].name, u"Archive");
        EXPECT_EQ(stores[1].isDefault, secondDefault);
        const unsigned long opens = sim.counters().storeOpens;
        data->PrepareStores(stores);
        EXPECT_EQ(stores[0].store.IsEmpty(), secondDefault);
        EXPECT_EQ(stores[1].store.IsEmpty(), !secondDefault);
        EXPECT_EQ(sim.counters().storeOpens - opens, 1u);
        EXPECT_EQ(errorLines(), std::vector<CString>{});
    }
}

// Selected names match case-sensitively, so "inbox" does not pick the simulator's "Inbox". The
// copy goes below the temporary store's "Store" folder. BackupOneStore appends to the stored list
// and the states it is given instead of replacing them.
TEST_F(MapiFolderCopy, SelectedTopFoldersGoBelowStoreInTheTemporaryStore) {
    data->m_selectedFolders = {u"Box", u"inbox"};
    // The service makes the store file itself.
    const CString pst = GetTempPstName();
    std::filesystem::remove(pst.toUtf8());
    ASSERT_TRUE(data->AddStore(pst));
    std::vector<mapi::MapiStoreInfo> stores;
    ASSERT_TRUE(data->LoadStoresForBackup(stores));
    data->PrepareStores(stores);
    ASSERT_TRUE(stores[0].isDefault);
    CMapiFolder copyTop = data->OpenTargetFolder();
    ASSERT_FALSE(copyTop.IsEmpty());
    EXPECT_EQ(copyTop.Name(MAPI_UNICODE), u"Store");
    std::vector<CString> stored{u"Earlier"};
    std::map<CString, OutlookFolderState> states;
    DATE newest = 0.0;

    data->BackupOneStore(copyTop, stores[0], stored, states, newest);
    EXPECT_EQ(stored, (std::vector<CString>{u"Earlier", u"Box"}));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[u"Box"].old_count, 3);
    EXPECT_EQ(newest, localDate(dayTime(3)));
    CMapiFolder box = child(copyTop, u"Box");
    EXPECT_EQ(box.GetItemsCount(), 3);
    EXPECT_TRUE(child(copyTop, u"Inbox").IsEmpty()) << "a name in other capitalisation is not copied";
    EXPECT_EQ(errorLines(), std::vector<CString>{});
    // Wrappers and the store list are released before RemoveStore takes the temporary store out.
    box = copyTop = CMapiFolder();
    stores.clear();
    data->RemoveStore();
}

// Without initialized settings Backup throws. The profile still has as many services as before,
// and the session has ended.
TEST_F(MapiFolderCopy, WithoutSettingsTheBackupFailsButLeavesNoServiceBehind) {
    source = target = CMapiFolder();
    store = CMsgStore();
    data->LogoffMAPI(0);
    const size_t services = MailProfile::defaultProfile()->services().size();
    const CString pst = GetTempPstName();
    std::filesystem::remove(pst.toUtf8());
    std::vector<CString> stored;
    std::map<CString, OutlookFolderState> states;
    DATE newest = 0.0;
    EXPECT_THROW(data->Backup(pst, {u"Box"}, stored, states, newest, nullptr), std::exception);
    EXPECT_EQ(MailProfile::defaultProfile()->services().size(), services);
    EXPECT_FALSE(data->m_pSession);
}

// The folders at and below the first one whose path ends in `top`, by
// their paths below it ("" for `top` itself).
testsupport::MailboxSnapshot subtree(const testsupport::MailboxSnapshot& shot, const std::u16string& top) {
    testsupport::MailboxSnapshot below;
    std::u16string prefix;
    for (const auto& entry : shot.folders) {
        const std::u16string& path = entry.first;
        if (path == top || path.ends_with(u"/" + top)) {
            prefix = path;
            break;
        }
    }
    if (prefix.empty()) return below;
    for (const auto& entry : shot.folders)
        if (entry.first == prefix || entry.first.starts_with(prefix + u"/"))
            below.folders[entry.first.substr(prefix.size())] = entry.second;
    return below;
}

// The snapshot with only the items of the given subjects.
testsupport::MailboxSnapshot withSubjects(testsupport::MailboxSnapshot shot, const std::set<std::u16string>& subjects) {
    // Drops items with no subject or with a subject outside the set; folders stay even when left
    // empty.
    for (auto& entry : shot.folders)
        std::erase_if(entry.second.items, [&subjects](const testsupport::ItemSnapshot& item) {
            const auto subject = item.properties.find(PR_SUBJECT_W);
            return subject == item.properties.end() || !subjects.contains(std::get<std::u16string>(subject->second));
        });
    return shot;
}

// The whole backup over running settings ("Outlook Debug Mode" is read).
class MapiBackup : public MapiFolderCopy {
protected:
    void SetUp() override {
        MapiFolderCopy::SetUp();
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        // Logs off so each test starts Backup without a session, and Backup logs on itself.
        data->LogoffMAPI(0);
    }
    void TearDown() override {
        settings::shutdown();
        MapiFolderCopy::TearDown();
    }

    size_t serviceCount() const { return MailProfile::defaultProfile()->services().size(); }

    // What one backup gives back to the mail item.
    struct Run {
        std::vector<CString> stored;
        std::map<CString, OutlookFolderState> states;
        DATE newest = 0.0;
    };

    // A new copier reporting to `operation` (may be null), once the folder
    // tests' objects are gone.
    FolderCopyData& copier(AbstractOperation* operation) {
        source = target = CMapiFolder();
        store = CMsgStore();
        data.reset();
        data = std::make_unique<FolderCopyData>(operation);
        return *data;
    }

    bool backup(const CString& pst, const std::set<CString>& selected, Run& run,
                OutlookFolderRecords* records = nullptr) {
        return data->Backup(pst, selected, run.stored, run.states, run.newest, records);
    }

    // A store file name for the service to make the file at.
    static CString freshPst() {
        const CString pst = GetTempPstName();
        std::filesystem::remove(pst.toUtf8());
        return pst;
    }

    // Points the system configuration directory into the simulated tree for the settings this
    // fixture initializes.
    const testsupport::ScopedEnv system{"BRIMVEL_SYSTEM_CONFIG_DIR", (sim.tree() / "system").string()};
};

TEST_F(MapiBackup, CopiesTheSelectedFoldersAndTakesItsServiceOutAgain) {
    const CString pst = GetTempPstName();
    std::filesystem::remove(pst.toUtf8());
    const size_t services = serviceCount();
    std::vector<CString> stored;
    std::map<CString, OutlookFolderState> states;
    DATE newest = 0.0;
    source = target = CMapiFolder();
    store = CMsgStore();

    // Only "Box" is stored, since "inbox" matches nothing. The store file must still be readable
    // after the temporary service is taken out.
    EXPECT_TRUE(data->Backup(pst, {u"Box", u"inbox"}, stored, states, newest, nullptr));
    EXPECT_EQ(stored, std::vector<CString>{u"Box"});
    EXPECT_EQ(states[u"Box"].old_count, 3);
    EXPECT_EQ(newest, localDate(dayTime(3)));
    EXPECT_EQ(serviceCount(), services) << "no service of its own left in the profile";
    EXPECT_FALSE(data->m_pSession);
    EXPECT_TRUE(CanOpenForReading(pst));
    EXPECT_EQ(errorLines(), std::vector<CString>{});
}

// A failed logon makes Backup return false and show one error page holding both lines. The lines
// stay in the log until the copier is destroyed.
TEST_F(MapiBackup, AFailedLogonEndsAtOnceAndKeepsItsLinesForTheItem) {
    testsupport::TestErrorPageViewer viewer;
    optest::RecordingSink sink;
    optest::TestOperation operation;
    operation.sink = &sink;
    copier(&operation);
    sim.armFault("MAPI.Logon", Rule::once(MAPI_E_LOGON_FAILED));
    Run run;
    EXPECT_FALSE(backup(GetTempPstName(), {u"Box"}, run));
    EXPECT_TRUE(run.stored.empty());
    ASSERT_EQ(viewer.shown.size(), 1u);
    const std::string lines =
        "[ MapiOutlookData::LogonMAPI ] error: can't create session ( MAPILogonEx ), error code = 0x80040111\n"
        "[ MapiOutlookData::Backup ] <error> can't logon MAPI session \n";
    std::string utf16;
    // Widens each ASCII byte into a little-endian UTF-16 unit, the encoding the page bytes are
    // compared in.
    for (const char c : lines) utf16 += {c, '\0'};
    EXPECT_EQ(viewer.shown[0].bytes, utf16);
    EXPECT_EQ(errorLines().size(), 2u) << "shown, and kept for the item's report";
    data.reset();
    EXPECT_EQ(errorLines(), std::vector<CString>{}) << "they go with the object";
}

// Aborts the operation at the first progress report from `abortAt` on (by
// default the first one past the folder's own); 0: never.
class AbortingSink : public optest::RecordingSink {
public:
    // The event is recorded before the abort, so the progress step that triggered it still shows
    // in events().
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override {
        RecordingSink::onProgress(text, done, total);
        if (operation && abortAt && done >= abortAt) operation->abort();
    }
    AbstractOperation* operation = nullptr;
    ULONGLONG abortAt = 2;
};

TEST_F(MapiBackup, AnAbortMidCopyStillTakesTheServiceOutAndLogsOff) {
    AbortingSink sink;
    optest::TestOperation operation;
    operation.sink = &sink;
    sink.operation = &operation;
    source = target = CMapiFolder();
    store = CMsgStore();
    data.reset();
    mapi::MapiOutlookData copy(&operation);
    const CString pst = GetTempPstName();
    std::filesystem::remove(pst.toUtf8());
    const size_t services = serviceCount();
    std::vector<CString> stored;
    std::map<CString, OutlookFolderState> states;
    DATE newest = 0.0;

    // The abort leaves Backup as CAbortedException, yet the temporary service is still removed and
    // newest stays 0.
    EXPECT_THROW(copy.Backup(pst, {u"Box"}, stored, states, newest, nullptr), CAbortedException);
    EXPECT_EQ(serviceCount(), services);
    EXPECT_EQ(newest, 0.0) << "stopped before the copy";
    EXPECT_GE(sink.events().size(), 2u);
}

// Notes what the profile held when each box came up.
class ServiceCountingBoxes : public platform::MessageBoxService {
public:
    // Records the box text together with the profile's service count at that moment, and answers
    // OK.
    int show(const platform::MessageBoxRequest& request) override {
        shown.push_back({request.text, MailProfile::defaultProfile()->services().size()});
        return IDOK;
    }
    std::vector<std::pair<CString, size_t>> shown;
};

// With debug mode off, no box appears. With it on, one box comes just before the temporary service
// is removed, both with and without an operation: it sees one service more than before, and
// afterwards the count is back.
TEST_F(MapiBackup, DebugModeStopsAtABoxBeforeTheServiceIsTakenOut) {
    optest::RecordingSink sink;
    optest::TestOperation operation;
    operation.sink = &sink;
    for (AbstractOperation* through :
         {static_cast<AbstractOperation*>(&operation), static_cast<AbstractOperation*>(nullptr)}) {
        SCOPED_TRACE(through ? "through the operation" : "without an operation");
        settings::set<bool>(settings::keys::OutlookDebugMode, false, settings::kCommonProfile);
        ServiceCountingBoxes boxes;
        optest::ScopedBoxService installed(boxes);
        copier(through);
        const size_t services = serviceCount();
        Run run;
        if (through) {
            EXPECT_TRUE(backup(freshPst(), {u"Box"}, run));
            EXPECT_TRUE(boxes.shown.empty()) << "no box unless asked for";
        }

        settings::set<bool>(settings::keys::OutlookDebugMode, true, settings::kCommonProfile);
        EXPECT_TRUE(backup(freshPst(), {u"Box"}, run));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].first, u"Backup completed. ( Before Remove Store point)");
        EXPECT_EQ(boxes.shown[0].second, services + 1) << "shown while the service is still in the profile";
        EXPECT_EQ(serviceCount(), services);
    }
    // A run without a user gets its answer at once.
    const testsupport::ScopedEnv nonInteractive{"BRIMVEL_NONINTERACTIVE", "1"};
    copier(nullptr);
    Run run;
    // Debug mode is still on and no box service is installed here, so this succeeds only if the
    // box is answered without a user.
    EXPECT_TRUE(backup(freshPst(), {u"Box"}, run));
    EXPECT_EQ(run.stored, std::vector<CString>{u"Box"});
}

// When the Unicode store provider is missing, the temporary store is made in the ANSI format and
// m_ansiStore is 1. Subfolders and counts are copied as usual.
TEST_F(MapiBackup, WithoutTheUnicodeProviderTheCopyGoesIntoAnAnsiStore) {
    sim.armFault("MAPI.Provider.MSUPST MS", Rule::always(MAPI_E_NOT_FOUND));
    sim.addFolder(storePath, u"Box/Sub");
    sim.addItem(storePath, u"Box/Sub", u"IPM.Note", {{PR_LAST_MODIFICATION_TIME, dayTime(4)}});
    source = target = CMapiFolder();
    store = CMsgStore();
    const CString pst = GetTempPstName();
    std::filesystem::remove(pst.toUtf8());
    std::vector<CString> stored;
    std::map<CString, OutlookFolderState> states;
    DATE newest = 0.0;

    EXPECT_TRUE(data->Backup(pst, {u"Box"}, stored, states, newest, nullptr));
    EXPECT_EQ(data->m_ansiStore, 1);
    EXPECT_EQ(sim.open(pst)->format(), StoreFormat::Ansi);
    EXPECT_EQ(stored, std::vector<CString>{u"Box"});
    EXPECT_EQ(states[u"Box"].old_count, 3);
    EXPECT_EQ(newest, localDate(dayTime(4)));
    EXPECT_EQ(errorLines(), std::vector<CString>{});
}

// The scan visits Outbox and then Box, and then there is one progress step per folder and per row.
// Total 7 = Outbox 1 + Box 1 + its 3 rows + Sub 1 + its row. Box/Sub comes from the addItem call
// itself.
TEST_F(MapiBackup, ProgressCountsEachFolderAndRowUpToTheTotal) {
    sim.addItem(storePath, u"Box/Sub", u"IPM.Note", {{PR_LAST_MODIFICATION_TIME, dayTime(4)}});
    optest::RecordingSink sink;
    optest::TestOperation operation;
    operation.sink = &sink;
    copier(&operation);
    Run run;

    EXPECT_TRUE(backup(freshPst(), {u"Box", u"Outbox"}, run));
    EXPECT_EQ(sink.events(), (std::vector<std::string>{
                                 "status [Working with Outlook Scanning Outlook folders...]",
                                 "progress %TOTAL% 0/0",
                                 "status [Working with Outlook:  Outbox]",
                                 "status [Working with Outlook:  Box]",
                                 "status [Working with Outlook: Outbox ]",
                                 "status [Working with Outlook Outbox]",
                                 "progress %TOTAL% 1/7",
                                 "status [Working with Outlook: Box ]",
                                 "status [Working with Outlook Box]",
                                 "progress %TOTAL% 2/7",
                                 "status [Working with Outlook Box]",
                                 "progress %TOTAL% 3/7",
                                 "status [Working with Outlook Box]",
                                 "progress %TOTAL% 4/7",
                                 "status [Working with Outlook Box]",
                                 "progress %TOTAL% 5/7",
                                 "status [Working with Outlook Sub]",
                                 "progress %TOTAL% 6/7",
                                 "status [Working with Outlook Sub]",
                                 "progress %TOTAL% 7/7",
                             }));
}

// Records carry item keys from one run to the next. Folder states are handed on through
// GetFolderStates and SetFolderStates, as the mail item would do. Snapshots compare the copy under
// "Store/Box" with the mailbox's Box subtree.
TEST_F(MapiBackup, ASecondBackupCopiesOnlyWhatIsNewAndTheFileReadsBackEqual) {
    sim.addFolder(storePath, u"Box/Dates", u"IPF.Appointment");
    sim.addItem(storePath, u"Box/Dates", u"IPM.Appointment",
                {{PR_SUBJECT_W, std::u16string(u"meeting")}, {PR_LAST_MODIFICATION_TIME, dayTime(4)}},
                {{{PR_ATTACH_FILENAME_W, std::u16string(u"agenda.txt")}, {PR_ATTACH_DATA_BIN, Binary{1, 2, 3}}}});
    sim.addFolder(storePath, u"Box/Hollow");
    sim.addItem(storePath, u"Box/Hollow/Deep", u"IPM.Note",
                {{PR_SUBJECT_W, std::u16string(u"deep")}, {PR_LAST_MODIFICATION_TIME, dayTime(1)}});
    sim.addItem(storePath, u"Other", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"not chosen")}});
    OutlookFolderRecords records;

    // First: everything below the chosen folder, as it is in the mailbox.
    copier(nullptr);
    const CString firstPst = freshPst();
    Run first;
    ASSERT_TRUE(backup(firstPst, {u"Box", u"inbox"}, first, &records));
    EXPECT_EQ(first.stored, std::vector<CString>{u"Box"});
    EXPECT_EQ(first.states[u"Box"].old_count, 3);
    EXPECT_EQ(first.states[u"Box"].time, 0.0) << "the mail item sets the boundary";
    EXPECT_EQ(first.newest, localDate(dayTime(4)));
    const testsupport::MailboxSnapshot mailbox = subtree(sim.snapshot(storePath), u"Box");
    ASSERT_EQ(mailbox.folders.size(), 4u);
    EXPECT_EQ(testsupport::diff(mailbox, subtree(sim.snapshot(firstPst), u"Store/Box")), "");
    // 5 = "Store" plus Box, Dates, Hollow and Deep, so "Other" was not copied.
    EXPECT_EQ(subtree(sim.snapshot(firstPst), u"Store").folders.size(), 5u) << "nothing else below \"Store\"";
    EXPECT_EQ(records.getRecord(u"Box")->keys.size(), 3u);
    EXPECT_EQ(records.getRecord(u"Box/Dates")->keys.size(), 1u);
    EXPECT_EQ(records.getRecord(u"Box/Hollow/Deep")->keys.size(), 1u);
    std::map<CString, OutlookFolderState> folderStates;
    data->GetFolderStates(folderStates);
    EXPECT_EQ(folderStates[u"Box/Dates"].old_count, 1);
    EXPECT_EQ(folderStates[u"Box/Hollow"].old_count, 0);
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    // Second, from the newest time: a newer message, an old one moved in,
    // and a new subfolder tree with old messages, whole.
    sim.addItem(storePath, u"Box", u"IPM.Note",
                {{PR_SUBJECT_W, std::u16string(u"fresh")}, {PR_LAST_MODIFICATION_TIME, dayTime(5)}});
    sim.addItem(storePath, u"Box", u"IPM.Note",
                {{PR_SUBJECT_W, std::u16string(u"moved")}, {PR_LAST_MODIFICATION_TIME, dayTime(1)}});
    sim.addItem(storePath, u"Box/Later", u"IPM.Note",
                {{PR_SUBJECT_W, std::u16string(u"later")}, {PR_LAST_MODIFICATION_TIME, dayTime(1)}});
    sim.addItem(storePath, u"Box/Later/Inner", u"IPM.Note",
                {{PR_SUBJECT_W, std::u16string(u"inner")}, {PR_LAST_MODIFICATION_TIME, dayTime(1)}});
    copier(nullptr).SetFolderStates(folderStates);
    const CString secondPst = freshPst();
    // Acts as the mail item between runs: the first run's states, with Box's boundary raised to
    // that run's newest time.
    Run second{{}, first.states, first.newest};
    second.states[u"Box"].time = first.newest;
    ASSERT_TRUE(backup(secondPst, {u"Box"}, second, &records));
    // 5 = the first three messages plus "fresh" and "moved". The copy holds only the four new
    // subjects, including the new subfolder tree with its old messages.
    EXPECT_EQ(second.states[u"Box"].old_count, 5);
    EXPECT_EQ(second.newest, localDate(dayTime(5)));
    const testsupport::MailboxSnapshot now = subtree(sim.snapshot(storePath), u"Box");
    ASSERT_EQ(now.folders.size(), 6u);
    EXPECT_EQ(testsupport::diff(withSubjects(now, {u"fresh", u"moved", u"later", u"inner"}),
                                subtree(sim.snapshot(secondPst), u"Store/Box")),
              "");
    EXPECT_EQ(records.getRecord(u"Box")->keys.size(), 5u);
    EXPECT_EQ(records.getRecord(u"Box/Later/Inner")->keys.size(), 1u);
    EXPECT_EQ(errorLines(), std::vector<CString>{});
}

TEST_F(MapiBackup, OfTwoStoresOnlyTheDefaultSecondOneIsOpenedAndCopied) {
    CString archivePath;
    const ServiceUid archive = sim.addStore(u"Archive", StoreFormat::Unicode, archivePath);
    sim.addItem(archivePath, u"Box", u"IPM.Note",
                {{PR_SUBJECT_W, std::u16string(u"archived")}, {PR_LAST_MODIFICATION_TIME, dayTime(6)}});
    sim.setDefaultStore(archive);
    copier(nullptr);
    const size_t services = serviceCount();
    const unsigned long opens = sim.counters().storeOpens;
    const CString pst = freshPst();
    Run run;

    ASSERT_TRUE(backup(pst, {u"Box"}, run));
    // With the archive as the default store, only its Box is copied. The two store opens are the
    // temporary store and the archive.
    EXPECT_EQ(sim.counters().storeOpens - opens, 2u) << "the temporary store and the default one";
    EXPECT_EQ(run.states[u"Box"].old_count, 1);
    EXPECT_EQ(run.newest, localDate(dayTime(6)));
    EXPECT_EQ(testsupport::diff(subtree(sim.snapshot(archivePath), u"Box"), subtree(sim.snapshot(pst), u"Store/Box")),
              "");
    EXPECT_EQ(serviceCount(), services);
    EXPECT_EQ(errorLines(), std::vector<CString>{});
}

// Throws what it is given when a status with the given text comes.
class ThrowingSink : public optest::RecordingSink {
public:
    // Throws from inside a status report whose text matches exactly, to raise a failure at a
    // chosen stage.
    void onStatus(const CString& text) override {
        RecordingSink::onStatus(text);
        if (text == at) raise();
    }
    CString at;
    std::function<void()> raise;
};

TEST_F(MapiBackup, AFailingStoreCostsOneLineAndAnythingElseStillLeavesTheProfileClean) {
    struct Case {
        const char* what;
        CString at;
        std::function<void()> raise;
        bool escapes;
        std::vector<CString> lines;
    };
    // A throw while a store's folders are copied is caught for that store and logged, so Backup
    // still returns true. A throw during the earlier scan, whose status text has the two spaces
    // before the name, leaves Backup. In every case the service is removed and the session ended.
    const std::vector<Case> cases{
        {"exception in the store's copy",
         u"Working with Outlook: Box ",
         [] { throw std::runtime_error("disk gone"); },
         false,
         {u"[ MapiOutlookData::Backup ] error occured: disk gone, on store: Mailbox"}},
        {"anything else in the store's copy",
         u"Working with Outlook: Box ",
         [] { throw 7; },
         false,
         {u"[ MapiOutlookData::Backup ] unknown error occured on store: Mailbox "}},
        {"exception while counting", u"Working with Outlook:  Box", [] { throw std::runtime_error("gone"); }, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowingSink sink;
        sink.at = c.at;
        sink.raise = c.raise;
        optest::TestOperation operation;
        operation.sink = &sink;
        // silent = 1 marks a background run, which shows no error page.
        operation.silent = 1;
        copier(&operation);
        const size_t services = serviceCount();
        Run run;
        if (c.escapes) {
            EXPECT_THROW(backup(freshPst(), {u"Box"}, run), std::runtime_error);
        } else {
            EXPECT_TRUE(backup(freshPst(), {u"Box"}, run));
        }
        EXPECT_TRUE(run.stored.empty());
        EXPECT_EQ(serviceCount(), services) << "no service of its own left in the profile";
        EXPECT_FALSE(data->m_pSession);
        EXPECT_EQ(errorLines(), c.lines);
        clearOutlookErrors();
    }
}

// The one error line from the unopened message brings up an error page only when silent is 0 and
// the run was not aborted. The line stays in the log in every case.
TEST_F(MapiBackup, TheErrorPageComesOnlyForAnInteractiveRunThatWasNotAborted) {
    // Every row lacks its time and the first message will not open: one line.
    sim.armFault("MAPI.Row.NoLastModificationTime", Rule::always(MAPI_E_NOT_FOUND));
    sim.armFault(openPoint(items[0]), Rule::always(MAPI_E_NO_ACCESS));
    struct Case {
        const char* what;
        bool interactive;
        bool abort;
        size_t pages;
    } cases[] = {
        {"interactive", true, false, 1},
        {"in the background", false, false, 0},
        {"aborted", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TestErrorPageViewer viewer;
        AbortingSink sink;
        // 0 never aborts; 3 aborts at the third progress step, within Box's rows.
        sink.abortAt = c.abort ? 3 : 0;
        optest::TestOperation operation;
        operation.sink = &sink;
        operation.silent = c.interactive ? 0 : 1;
        sink.operation = &operation;
        copier(&operation);
        const size_t services = serviceCount();
        Run run;
        const CString pst = freshPst();
        if (c.abort) {
            EXPECT_THROW(backup(pst, {u"Box"}, run), CAbortedException);
        } else {
            EXPECT_TRUE(backup(pst, {u"Box"}, run));
            // The store is in Unicode format here, since the provider is present.
            EXPECT_EQ(sim.open(pst)->format(), StoreFormat::Unicode);
        }
        EXPECT_EQ(viewer.shown.size(), c.pages);
        EXPECT_EQ(serviceCount(), services);
        EXPECT_FALSE(data->m_pSession) << "logged off";
        EXPECT_EQ(errorLines().size(), 1u) << "the lines stay for the report";
        clearOutlookErrors();
    }
}

}  // namespace
