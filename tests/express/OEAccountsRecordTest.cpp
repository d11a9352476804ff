// The Outlook Express accounts item's record ("xac2") and which accounts
// item the running system gets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "backup/FileChunk.h"
#include "backup/OSerializer.h"
#include "backup/StorableItemFactory.h"
#include "express/AccountsBackupItem.h"
#include "express/ExpressRecords.h"
#include "express/OEAccountsBackupItem.h"
#include "support/ScopedOsProfile.h"

namespace {

using OutlookX::OEAccountsBackupItem;
using OutlookX::OEFolderPath;

class OEAccountsRecordTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests, so the factory behind createItemAs can make the accounts
    // item types.
    static void SetUpTestSuite() { registerExpressRecords(); }

    // Makes an item of OutlookExpressAccounts2Type through the factory and reads data into it with
    // an empty name. It returns null when the factory makes none, which callers check with
    // ASSERT_TRUE. Any error the read throws passes to the caller.
    static std::unique_ptr<OEAccountsBackupItem> readRecord(const std::string& data) {
        std::unique_ptr<OEAccountsBackupItem> item(
            createItemAs<OEAccountsBackupItem>(OutlookExpressAccounts2Type, nullptr, false));
        if (item) item->setMetaData(data, CString());
        return item;
    }
};

// Builds the path that names one identity's accounts: a path made with the true flag, with the
// identity appended.
OEFolderPath accountsOf(const CString& identity) {
    OEFolderPath path(true);
    path.Append(identity);
    return path;
}

// Returns the bytes that the given writes produce, so a test can spell out a record field by field
// and compare it with what the item writes.
std::string serializer(const std::function<void(OSerializer&)>& write) {
    std::string bytes;
    OSerializer out(bytes);
    write(out);
    return bytes;
}

TEST_F(OEAccountsRecordTest, TypeAndItemFollowTheSystem) {
    struct Case {
        platform::OsProfile profile;
        DWORD type;
        bool expressItem;
    };
    // A profile with major version 5 must give the Express accounts type and an
    // OEAccountsBackupItem. Major version 6 gives WindowsMailAccountsType and an item of another
    // class.
    for (const Case& c : {Case{{5, 1, 2600, true}, OutlookExpressAccounts2Type, true},
                          Case{{6, 0, 6000, true}, WindowsMailAccountsType, false}}) {
        // The profile holds only for this iteration's scope, so the second case does not see the
        // first.
        testsupport::ScopedOsProfile profile(c.profile);
        EXPECT_EQ(OutlookX::GetAccountsItemType(), c.type) << c.profile.major;
        std::unique_ptr<OutlookX::AccountsBackupItem> item = OutlookX::CreateAccountsItem(nullptr);
        EXPECT_EQ(dynamic_cast<OEAccountsBackupItem*>(item.get()) != nullptr, c.expressItem) << c.profile.major;
    }
}

TEST_F(OEAccountsRecordTest, RecordLayoutReadsBack) {
    OEAccountsBackupItem item(nullptr);
    item.setPaths({accountsOf(u"Main"), accountsOf(u"Work")});
    // An item holding only paths writes a record and leaves the returned name empty.
    const std::string empty = [&] {
        std::string data;
        CString name;
        item.serialize(data, name);
        EXPECT_EQ(name, CString());
        return data;
    }();
    const CString joined = OutlookX::JoinOEFolderPaths({accountsOf(u"Main"), accountsOf(u"Work")});
    // With no stored accounts, the record is the joined paths followed by a zero count.
    EXPECT_EQ(empty, serializer([&](OSerializer& out) {
                  CString paths = joined;
                  DWORD count = 0;
                  out.ioString(paths);
                  out.ioInt(count);
              }));
    std::unique_ptr<OEAccountsBackupItem> read = readRecord(empty);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getPaths().size(), 2u);
    EXPECT_TRUE(read->storedAccounts().empty());

    // Each stored account follows the count as a user name, a digest and a chunk.
    const std::string one = serializer([&](OSerializer& out) {
        CString paths = joined, user = u"Main", digest = u"0123456789ABCDEF0123456789ABCDEF";
        DWORD count = 1;
        auto chunk = std::make_shared<FileChunk>();
        chunk->location.fileName = u"B.c";
        chunk->md5Hash = u"AA";
        out.ioString(paths);
        out.ioInt(count);
        out.ioString(user);
        out.ioString(digest);
        serializeChunkPtr(out, chunk);
    });
    read = readRecord(one);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->storedAccounts().size(), 1u);
    // The map is keyed by the upper-cased user name. Serializing again below still gives the bytes
    // of one, so the written name keeps the case it was read with.
    const auto& entry = read->storedAccounts().at(u"MAIN");
    EXPECT_EQ(entry.digest, u"0123456789ABCDEF0123456789ABCDEF");
    ASSERT_TRUE(entry.chunk);
    EXPECT_EQ(entry.chunk->location.fileName, u"B.c");
    std::string again;
    CString name;
    read->serialize(again, name);
    EXPECT_EQ(again, one);

    // Reading empties what the item held before.
    read->setMetaData(empty, CString());
    EXPECT_TRUE(read->storedAccounts().empty());
}

TEST_F(OEAccountsRecordTest, DamagedRecordsAreRefused) {
    const std::string one = serializer([](OSerializer& out) {
        CString paths = u"\nMain", user = u"Main", digest = u"D";
        DWORD count = 1;
        std::shared_ptr<FileChunk> chunk = std::make_shared<FileChunk>();
        out.ioString(paths);
        out.ioInt(count);
        out.ioString(user);
        out.ioString(digest);
        serializeChunkPtr(out, chunk);
    });
    std::string huge = one;
    // This is the offset of the count. The paths field takes 4 bytes ahead of the five two-byte
    // characters of \nMain: 4 + 10 = 14.
    const size_t countAt = 4 + 2 * 5;
    // A count of 0xFFFFFFFF promises far more entries than the bytes that are left. The read must
    // still fail with the same error as a cut record.
    huge.replace(countAt, 4, std::string(4, '\xFF'));
    std::vector<std::string> damaged = {huge};
    // Cut inside the paths, the count, the user name, the digest and the
    // chunk.
    for (size_t cut : {size_t{2}, size_t{6}, countAt + 2, countAt + 6, countAt + 16, countAt + 22, one.size() - 1})
        damaged.push_back(one.substr(0, cut));
    // Each damaged record goes to a fresh item. After the throw the item must hold neither
    // accounts nor paths, so a failed read leaves nothing half-filled.
    for (const std::string& data : damaged) {
        std::unique_ptr<OEAccountsBackupItem> item(
            createItemAs<OEAccountsBackupItem>(OutlookExpressAccounts2Type, nullptr, false));
        ASSERT_TRUE(item);
        try {
            item->setMetaData(data, CString());
            ADD_FAILURE() << "read " << data.size() << " bytes";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "serialization error: not enough data") << data.size();
        }
        EXPECT_TRUE(item->storedAccounts().empty()) << data.size();
        EXPECT_TRUE(item->getPaths().empty()) << data.size();
    }
}

}  // namespace
