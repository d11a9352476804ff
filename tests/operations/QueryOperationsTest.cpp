// The query operations: device information (also as the program's device
// query), the stored-items list, the user list and the versions of items.
#include <gtest/gtest.h>

#include <set>

#include "StoreRestoreFixture.h"
#include "operations/CheckStorageFormatOperation.h"
#include "operations/GetDeviceInfoOperation.h"
#include "operations/GetStoredItemsListOperation.h"
#include "operations/GetUserListOperation.h"
#include "operations/GetVersionsOperation.h"
#include "operations/OperationsPack.h"
#include "settings/SettingsKeys.h"
#include "shared/HexText.h"
#include "shared/TimeUtils.h"

namespace {

using namespace optest;
using backup::GetDeviceInfoOperation;
using backup::GetStoredItemsListOperation;
using backup::GetVersionsOperation;

// A record of any type and name, without data.
class TestRecord : public StorableItem {
public:
    TestRecord(DWORD type, const CString& name) : type_(type), name_(name) {}
    DWORD getType() const override { return type_; }
    void serialize(std::string& data, CString& name) override {
        data.clear();
        name = name_;
    }
    void setMetaData(const std::string&, const CString&) override {}

private:
    DWORD type_;
    CString name_;
};

// The Outlook item as the list sees it: its record is named by the prefix,
// its full path carries the selected folders.
class TestOutlookItem : public TestStoredItem {
public:
    using TestStoredItem::TestStoredItem;
    CString fullItemPath() override { return path + u"|Inbox|Sent"; }
};

// Splits the 64-bit value into the FILETIME's low and high halves, so ticks(0x01D9000000000001)
// gives low part 1 and high part 0x01D90000.
FILETIME ticks(ULONGLONG value) {
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// Goes through CTime, so the expected times for metadata entries are built the same way the stored
// seconds are turned into FILETIMEs.
FILETIME seconds(time_t value) {
    return toFileTime(CTime(value));
}

// The name a file version's record has: the time's bytes, lowest first.
CString versionName(ULONGLONG value) {
    // Index 0 takes the lowest byte, so `first` becomes the bytes 01, 00, 00, 00, 00, 00, D9, 01
    // in that order before hex encoding.
    BYTE bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
    return bytesToHex(bytes, 8);
}

class QueryOperationsTest : public StoreRestoreFixture {
protected:
    // Lists alice's stored items on the fixture's device; the any_cast throws if the result is not
    // a vector of StoredItemEntry.
    std::vector<StoredItemEntry> storedItems() {
        GetStoredItemsListOperation operation(device, u"alice");
        EXPECT_EQ(outcome(operation), "ok");
        EXPECT_EQ(operation.getOperationType(), 19);
        return std::any_cast<std::vector<StoredItemEntry>>(operation.getResult());
    }

    // A set drops order and duplicates, so comparisons check only which names are listed.
    static std::set<std::string> namesOf(const std::vector<StoredItemEntry>& entries) {
        std::set<std::string> result;
        for (const StoredItemEntry& entry : entries) result.insert(entry.name.toUtf8());
        return result;
    }

    // "name+" for a folder of the storage, "name-" for the settings' user.
    std::multiset<std::string> users(const std::shared_ptr<Device>& on) {
        GetUserListOperation operation(on, u"alice");
        EXPECT_EQ(outcome(operation), "ok");
        std::multiset<std::string> result;
        for (const UserEntry& user : operation.getUsers())
            result.insert(user.name.toUtf8() + (user.inStorage ? "+" : "-"));
        // The result carries the same users past the operation's life.
        std::multiset<std::string> carried;
        for (const auto& [name, inStorage] :
             std::any_cast<std::vector<std::pair<CString, bool>>>(operation.getResult()))
            carried.insert(name.toUtf8() + (inStorage ? "+" : "-"));
        EXPECT_EQ(result, carried);
        return result;
    }

    // The current user is read from the common profile, which is where GetUserListOperation picks
    // up the "-" entry.
    static void setCurrentUser(const CString& name) {
        settings::set<CString>(settings::keys::CurrentUser, name, settings::kCommonProfile);
    }

    // As 64-bit values, in the set's order.
    std::vector<ULONGLONG> versions(const std::vector<CString>& paths) {
        // Each FILETIME is turned into ticks so whole result vectors can be compared with
        // EXPECT_EQ and printed on failure.
        GetVersionsOperation operation(device, u"alice", paths);
        EXPECT_EQ(outcome(operation), "ok");
        EXPECT_EQ(operation.getOperationType(), 12);
        std::vector<ULONGLONG> result;
        for (const FILETIME& time : std::any_cast<backup::VersionTimes>(operation.getResult()))
            result.push_back(backup::FileTimeLess::toTicks(time));
        return result;
    }
};

// A multi-disc device with no medium reports no media, no user storage and format 0, and still
// hands back the device it was asked about.
TEST_F(QueryOperationsTest, DeviceInfo) {
    auto disc = std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("drive"));
    const GetDeviceInfoOperation::DeviceInfo absent = GetDeviceInfoOperation::query(disc, u"alice", nullptr, 1);
    EXPECT_FALSE(absent.mediaPresent);
    EXPECT_FALSE(absent.hasUserStorage);
    EXPECT_EQ(absent.storageFormat, 0);
    EXPECT_EQ(absent.device, disc);

    // Once a storage exists, alice is found in the PerUser format, while bob, who has no folder in
    // it, is not.
    writeStorage(*folder);
    const GetDeviceInfoOperation::DeviceInfo found = GetDeviceInfoOperation::query(device, u"alice", nullptr, 1);
    EXPECT_TRUE(found.mediaPresent);
    EXPECT_TRUE(found.hasUserStorage);
    EXPECT_EQ(found.storageFormat, PerUser);
    EXPECT_EQ(found.user, u"alice");
    EXPECT_FALSE(GetDeviceInfoOperation::query(device, u"bob", nullptr, 1).hasUserStorage);

    // A folder holding only an index.xml is reported as OldXmlIndex through the operation's
    // type-erased result rather than the static query.
    useFolder("old");
    tree.write("old/Brimvel.Storage/index.xml", "<items/>");
    GetDeviceInfoOperation operation(device, u"alice", true);
    operation.execute();
    EXPECT_EQ(std::any_cast<GetDeviceInfoOperation::DeviceInfo>(operation.getResult()).storageFormat, OldXmlIndex);
    EXPECT_EQ(operation.getOperationType(), 16);
}

TEST_F(QueryOperationsTest, TheProgramsOwnDeviceQueryServesTheCache) {
    // With the query hook cleared, queryStorageDevice must still find alice's storage and leave a
    // cached storage info with an index behind.
    setStorageDeviceQuery(nullptr);
    writeStorage(*folder);
    const StorageDeviceInfo info = queryStorageDevice(device, u"alice", nullptr);
    EXPECT_TRUE(info.storageExists);
    EXPECT_EQ(info.format, PerUser);
    EXPECT_FALSE(queryStorageDevice(device, u"bob", nullptr).storageExists);
    std::shared_ptr<Device> target = device;
    const CachedStorageInfo cached = StorageInfoOperation::GetCached(target, u"alice", nullptr, false);
    ASSERT_TRUE(cached);
    EXPECT_NE(cached->getStorageInfo()->getIndex(), nullptr);
}

TEST_F(QueryOperationsTest, StoredItemsList) {
    // The list is empty before anything is stored, and the operation still reports "ok".
    EXPECT_TRUE(storedItems().empty());
    ASSERT_EQ(store({fileItem("a", "alpha"), {path("docs"), {{u"x", bytesSource("X")}}, 0}}), "ok");
    const std::vector<StoredItemEntry> entries = storedItems();
    EXPECT_EQ(namesOf(entries), (std::set<std::string>{path("a").toUtf8(), path("docs").toUtf8()}));
    for (const StoredItemEntry& entry : entries) {
        // Every listed entry must carry a time above this bound, so a zero or unset time fails.
        EXPECT_GT(entry.time, 1600000000u);
        EXPECT_FALSE(entry.isFile);  // test items are neither "file" nor "filV"
    }

    // Behind the format check, as the restore page queues it: the pack's
    // result is the list.
    backup::OperationsPack pack(
        device, u"alice", 0,
        {new backup::CheckStorageFormatOperation(device, u"alice", u"MsgDetectedOldFormatStorage"),
         new GetStoredItemsListOperation(device, u"alice")});
    // The pack runs the format check first and then the list, and its own result must name the
    // same items as a direct list query.
    EXPECT_EQ(outcome(pack), "ok");
    EXPECT_EQ(namesOf(std::any_cast<std::vector<StoredItemEntry>>(pack.getResult())), namesOf(entries));
}

TEST_F(QueryOperationsTest, TheOutlookItemIsListedByItsFullPath) {
    // Registering the factory makes items read back from the index TestOutlookItems, so the list
    // shows "///O/" extended by its folders.
    registerStorableItemType(kTestStoredItemType,
                             [](BackupStorageInfo* storage, bool) { return new TestOutlookItem(storage); });
    ASSERT_EQ(store({{u"///O/", {{CString(), bytesSource("mail")}}, 0}, fileItem("a", "alpha")}), "ok");
    EXPECT_EQ(namesOf(storedItems()), (std::set<std::string>{"///O/|Inbox|Sent", path("a").toUtf8()}));
}

// Storages are created for Anna and Ben; the current user "anna" differs only in case and adds no
// "-" entry, while "Carl" does.
TEST_F(QueryOperationsTest, UserList) {
    folder->open(nullptr);
    folder->createUserStorage(u"Anna");
    folder->createUserStorage(u"Ben");
    setCurrentUser(u"anna");
    EXPECT_EQ(users(device), (std::multiset<std::string>{"Anna+", "Ben+"}));
    setCurrentUser(u"Carl");
    EXPECT_EQ(users(device), (std::multiset<std::string>{"Anna+", "Ben+", "Carl-"}));

    // A device without storage lists only the settings' user, and an empty current user leaves the
    // list empty.
    auto disc = std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("drive"));
    EXPECT_EQ(users(disc), (std::multiset<std::string>{"Carl-"}));
    setCurrentUser({});
    EXPECT_TRUE(users(disc).empty());
}

TEST_F(QueryOperationsTest, Versions) {
    const ULONGLONG first = 0x01D9000000000001ULL, second = 0x01D9000000000002ULL, third = 0x01D9000000000003ULL;
    {
        folder->open(nullptr);
        folder->createUserStorage(u"alice");
        // The index and its metadata are built by hand: /docs gets 1000 and ///O/ gets 3000 as
        // seconds, and /pics gets two versions from version control.
        BackupStorageInfo view(
            std::make_unique<Index::FileStorageIndex>(folder->getPath({IndexFolder, u"alice"}, u"index_1.dat"), 1));
        view.getMetaData().setValue(u"/docs", 1000);
        view.getMetaData().setValue(u"///O/", 3000);
        view.getVersionControl()->addVersion(u"/pics/x.jpg", ticks(5));
        view.getVersionControl()->addVersion(u"/pics/y.jpg", ticks(6));
        view.writeIndex(*view.getIndex());
        Index::FileStorageIndex& index = *view.getIndex();
        TestRecord docs(FolderItemType, u"/docs");
        // a.txt is a versioned file under /docs whose children are named by versionName, so their
        // times can be read back from the names.
        const auto docsRecord = index.insert(index.root(), &docs);
        TestRecord versioned(VersionedFileItemType, u"a.txt");
        const auto versionedRecord = index.insert(docsRecord, &versioned);
        for (ULONGLONG time : {first, second, third}) {
            TestRecord version(FileItemType, versionName(time));
            index.insert(versionedRecord, &version);
        }
        TestRecord plain(FileItemType, u"b.txt");
        index.insert(docsRecord, &plain);
        TestRecord pics(FolderItemType, u"/pics");
        index.insert(index.root(), &pics);
    }
    struct Row {
        std::vector<CString> paths;
        std::vector<FILETIME> expected;
    };
    // A repeated path still yields three versions, not six. b.txt, with no versions of its own,
    // takes /docs' metadata time. ///O/|Inbox takes ///O/'s time. An unknown path yields an empty
    // list.
    const std::vector<Row> rows = {
        {{u"/docs|a.txt"}, {ticks(first), ticks(second), ticks(third)}},
        {{u"/docs|a.txt", u"/docs|a.txt"}, {ticks(first), ticks(second), ticks(third)}},
        {{u"/docs|b.txt"}, {seconds(1000)}},  // the time of its top-level item
        {{u"/pics"}, {ticks(5), ticks(6)}},   // from the version control
        {{u"/docs"}, {seconds(1000)}},        // a folder without versions
        {{u"///O/|Inbox"}, {seconds(3000)}},
        {{u"/missing"}, {}},
    };
    for (const Row& row : rows) {
        // Failures name the row by its first path.
        SCOPED_TRACE(row.paths.front().toUtf8());
        std::vector<ULONGLONG> expected;
        for (const FILETIME& time : row.expected) expected.push_back(backup::FileTimeLess::toTicks(time));
        EXPECT_EQ(versions(row.paths), expected);
    }
}

TEST_F(QueryOperationsTest, VersionsOfAStorageThatCannotBeOpened) {
    // No user storage was created, so opening fails and the outcome is the ErrOpenStorage text.
    GetVersionsOperation operation(device, u"alice", {u"/docs"});
    EXPECT_EQ(outcome(operation), text(u"ErrOpenStorage"));
}

}  // namespace
