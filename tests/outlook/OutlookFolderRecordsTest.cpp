// The Outlook folder records ("ofld"): their bytes, and how the mail item's
// record set finds, makes and writes them in the index.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "backup/BackupStorageInfo.h"
#include "backup/StorableItemFactory.h"
#include "outlook/MicrosoftOutlookBackupItem.h"
#include "outlook/OutlookFolderRecords.h"
#include "outlook/OutlookRecords.h"
#include "settings/SettingsFixture.h"
#include "support/TestEnvironment.h"

namespace {

using Outlook::MSOutlookFolderItem;
using iterator = Index::FileStorageIndex::iterator;

// This key and kKeyB are both 48 hex digits and differ only in their first byte.
const char16_t* const kKeyA = u"000102030405060708090A0B0C0D0E0F1011121314151617";
const char16_t* const kKeyB = u"FF0102030405060708090A0B0C0D0E0F1011121314151617";

// A distinct 48-digit key for each number.
_bstr_t keyOf(int number) {
    char digits[49];
    // %048X pads with zeros to 48 upper-case hex digits. The 49th char holds the terminating NUL.
    std::snprintf(digits, sizeof digits, "%048X", number);
    return _bstr_t(CString::fromUtf8(digits).GetString());
}

// serialize also returns the record's name, which these tests ignore.
std::string recordData(MSOutlookFolderItem& record) {
    std::string data;
    CString name;
    record.serialize(data, name);
    return data;
}

// A record of another class under the folder records' type code.
class Stranger : public StorableItem {
public:
    // Reporting the folder records' type code makes the index treat this object as a folder
    // record.
    DWORD getType() const override { return OutlookFolderType; }
    void serialize(std::string& data, CString& name) override {
        data.clear();
        name = u"x";
    }
    void setMetaData(const std::string&, const CString&) override {}
};

TEST(OutlookFolderRecord, DataIsCountKeysAndFillerInWholeBlocks) {
    struct Row {
        int keys;
        size_t size;
        size_t filler;
    };
    // Data is a 4-byte count plus 24 bytes per key, padded with 0x6F up to a multiple of 4096. For
    // 170 keys: 4 + 4080 = 4084, plus 12 filler. For 171 keys: 4108 bytes of data, padded to 8192
    // with 4084 filler bytes.
    for (const Row row : {Row{0, 4096, 4092}, Row{170, 4096, 12}, Row{171, 8192, 8192 - 4 - 171 * 24}}) {
        SCOPED_TRACE(row.keys);
        MSOutlookFolderItem record(u"Inbox", nullptr);
        for (int i = 0; i < row.keys; ++i) record.AddItem(keyOf(i));
        const std::string data = recordData(record);
        ASSERT_EQ(data.size(), row.size);
        EXPECT_EQ(data.substr(0, 4),
                  std::string({static_cast<char>(row.keys & 0xFF), static_cast<char>(row.keys >> 8), 0, 0}));
        EXPECT_EQ(data.substr(row.size - row.filler), std::string(row.filler, 0x6F));
        if (row.keys == 170) {
            // The byte before the filler is the last key's final byte. With keys in numeric order
            // that is keyOf(169), ending in 0xA9, so the filler is exactly 12 bytes.
            EXPECT_NE(data[row.size - row.filler - 1], 0x6F);
        }
    }
}

TEST(OutlookFolderRecord, KeysAreStoredInKeyOrderAsBytesAndReadBackUpperCase) {
    MSOutlookFolderItem record(u"Inbox/Projects", nullptr);
    record.AddItem(_bstr_t(u"ff0102030405060708090a0b0c0d0e0f1011121314151617"));
    record.AddItem(_bstr_t(kKeyA));
    record.AddItem(_bstr_t(u"ABC"));  // too short: 24 zero bytes
    std::string data;
    CString name;
    record.serialize(data, name);
    EXPECT_EQ(name, u"Inbox/Projects");
    // "000102..." < "ABC" < "ff01...": code units first.
    EXPECT_EQ(data.substr(4, 3), std::string("\x00\x01\x02", 3));
    // "ABC" sorts second, so its 24 zero bytes start at offset 4 + 24 = 28. The "ff01..." key
    // follows at 52.
    EXPECT_EQ(data.substr(28, 24), std::string(24, '\0'));
    EXPECT_EQ(static_cast<unsigned char>(data[52]), 0xFF);

    MSOutlookFolderItem read(nullptr);
    read.setMetaData(data, name);
    EXPECT_EQ(read.name, u"Inbox/Projects");
    // A record read from data does not count as changed.
    EXPECT_FALSE(read.changed);
    ASSERT_EQ(read.keys.size(), 3u);
    EXPECT_TRUE(read.HasItem(_bstr_t(kKeyA)));
    // The lower-case key was stored as bytes and reads back upper-case, which makes it equal to
    // kKeyB.
    EXPECT_TRUE(read.HasItem(_bstr_t(kKeyB)));
    EXPECT_TRUE(read.HasItem(_bstr_t(CString(u'0', 48).GetString())));
    // HasItem compares text exactly, so the lower-case form is not found.
    EXPECT_FALSE(read.HasItem(_bstr_t(u"ff0102030405060708090a0b0c0d0e0f1011121314151617")));
}

TEST(OutlookFolderRecord, KeyOrderIsCodeUnitsThenLengthWithNullFirst) {
    const Outlook::KeyTextLess less;
    // A null string sorts before an empty one, and a prefix sorts before its longer forms.
    EXPECT_TRUE(less(_bstr_t(), _bstr_t(u"")));
    EXPECT_FALSE(less(_bstr_t(u""), _bstr_t()));
    EXPECT_TRUE(less(_bstr_t(u"AB"), _bstr_t(u"ABC")));
    EXPECT_TRUE(less(_bstr_t(u"ABC"), _bstr_t(u"AC")));
    // 'Z' (0x5A) is below 'a' (0x61), so comparison uses raw code units and ignores case.
    EXPECT_TRUE(less(_bstr_t(u"Z"), _bstr_t(u"a")));
    EXPECT_FALSE(less(_bstr_t(u"A"), _bstr_t(u"A")));
}

TEST(OutlookFolderRecord, ShortDataIsRefusedBeforeAnythingIsAllocated) {
    struct Row {
        const char* name;
        std::string data;
    };
    const Row rows[] = {
        {"no count", std::string(3, '\0')},
        {"huge count, 8 bytes", std::string("\xFF\xFF\xFF\xFF", 4) + std::string(8, '\0')},
        {"one key cut short", std::string("\x01\0\0\0", 4) + std::string(23, '\x11')},
        {"two keys, one and a half there", std::string("\x02\0\0\0", 4) + std::string(24 + 12, '\x11')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MSOutlookFolderItem record(nullptr);
        record.AddItem(_bstr_t(kKeyA));
        try {
            record.setMetaData(row.data, u"Inbox");
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            // Each row must fail with this exact message.
            EXPECT_STREQ(error.what(), "serialization error: not enough data");
        }
    }
}

class OutlookFolderRecordsTest : public SettingsFixture {
protected:
    // The mail item's record is inserted at the index root, and folder records are added as its
    // children.
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"alice");
        registerOutlookRecords();
        view = std::make_unique<BackupStorageInfo>(std::make_unique<Index::FileStorageIndex>(tree.at("index.dat"), 1));
        Outlook::MicrosoftOutlookBackupItem mail(view.get());
        mailRecord = index().insert(index().root(), &mail);
    }
    void TearDown() override {
        // Record types are registered again here, undoing the Stranger factory if a test installed
        // it.
        registerOutlookRecords();
        view.reset();
        SettingsFixture::TearDown();
    }

    Index::FileStorageIndex& index() { return *view->getIndex(); }

    iterator addChild(StorableItem& item) { return index().insert(mailRecord, &item); }

    // The children of the mail item's record, "<code> <name> <keys>".
    std::vector<std::string> children() {
        std::vector<std::string> lines;
        for (iterator child = index().begin(index().getIterator(mailRecord)); !child.isEnd(); ++child) {
            std::string line = child.getName().toUtf8();
            if (child.getSign() == OutlookFolderType) {
                std::unique_ptr<MSOutlookFolderItem> record(child.createItemAs<MSOutlookFolderItem>(view.get()));
                // 99 marks a child with the folder type code that could not be created as an
                // MSOutlookFolderItem.
                line += " " + std::to_string(record ? record->keys.size() : 99);
            }
            lines.push_back(line);
        }
        return lines;
    }

    std::unique_ptr<BackupStorageInfo> view;
    iterator mailRecord;
};

TEST_F(OutlookFolderRecordsTest, RecordsComeFromTheMapTheIndexOrAreMadeNew) {
    MSOutlookFolderItem inbox(u"Inbox", nullptr);
    inbox.AddItem(_bstr_t(kKeyA));
    addChild(inbox);
    // Another record type under a folder's name is passed over.
    Outlook::MicrosoftOutlookBackupItem other(view.get());
    other.path = u"Notes";
    // This child has a folder's name but the mail item's type, so getRecord makes a new record
    // rather than reading this one.
    addChild(other);

    OutlookFolderRecords records;
    records.bind(view.get(), mailRecord);
    MSOutlookFolderItem* stored = records.getRecord(u"Inbox");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->changed);
    EXPECT_FALSE(stored->position.isEnd());
    EXPECT_TRUE(stored->HasItem(_bstr_t(kKeyA)));
    // A second lookup returns the same object from the map.
    EXPECT_EQ(records.getRecord(u"Inbox"), stored);

    MSOutlookFolderItem* notes = records.getRecord(u"Notes");
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->changed);
    EXPECT_TRUE(notes->position.isEnd());
    EXPECT_TRUE(notes->keys.empty());
    // Folder paths compare exactly.
    EXPECT_NE(records.getRecord(u"inbox"), stored);

    OutlookFolderRecords unbound;
    MSOutlookFolderItem* fresh = unbound.getRecord(u"Inbox");
    ASSERT_TRUE(fresh);
    // Records that were never bound to an index still hand out new, changed records.
    EXPECT_TRUE(fresh->changed);
}

TEST_F(OutlookFolderRecordsTest, ARecordOfAnotherClassGivesNoRecordForItsFolder) {
    MSOutlookFolderItem inbox(u"Inbox", nullptr);
    addChild(inbox);
    registerStorableItemType(OutlookFolderType, [](BackupStorageInfo*, bool) { return new Stranger; });
    OutlookFolderRecords records;
    records.bind(view.get(), mailRecord);
    EXPECT_EQ(records.getRecord(u"Inbox"), nullptr);
    // No record is made or kept for the folder, so the second call returns null too.
    EXPECT_EQ(records.getRecord(u"Inbox"), nullptr);
    registerOutlookRecords();
    records.storeAll(mailRecord);
    // storeAll writes nothing for Inbox, and the child stays as it was, with 0 keys.
    EXPECT_EQ(children(), std::vector<std::string>{"Inbox 0"});
}

TEST_F(OutlookFolderRecordsTest, StoreAllInsertsNewUpdatesChangedAndSkipsUnchanged) {
    MSOutlookFolderItem kept(u"Kept", nullptr);
    kept.AddItem(_bstr_t(kKeyA));
    addChild(kept);
    MSOutlookFolderItem grown(u"Grown", nullptr);
    grown.AddItem(_bstr_t(kKeyA));
    addChild(grown);
    const std::vector<std::string> before = children();
    ASSERT_EQ(before, (std::vector<std::string>{"Grown 1", "Kept 1"}));

    OutlookFolderRecords records;
    records.bind(view.get(), mailRecord);
    MSOutlookFolderItem* unchanged = records.getRecord(u"Kept");
    // Held in memory only: never written while unchanged.
    unchanged->keys.emplace(_bstr_t(kKeyB), true);
    // AddItem marks the record changed, unlike the direct emplace above.
    records.getRecord(u"Grown")->AddItem(_bstr_t(kKeyB));
    records.getRecord(u"New")->AddItem(_bstr_t(kKeyA));
    records.getRecord(u"Empty");
    records.storeAll(mailRecord);

    // New records go in as the first children, in folder path order.
    EXPECT_EQ(children(), (std::vector<std::string>{"New 1", "Empty 0", "Grown 2", "Kept 1"}));
    // A record stays marked changed after storeAll.
    EXPECT_TRUE(records.getRecord(u"Grown")->changed);
}

}  // namespace
