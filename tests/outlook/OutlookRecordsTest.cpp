// The records of the Outlook mail item ("msol") and the Outlook 97 item
// ("ol97"): their bytes, and reading them back through the item factory.
#include <gtest/gtest.h>

#include <memory>

#include "backup/FileChunk.h"
#include "backup/ISerializer.h"
#include "backup/StorableItemFactory.h"
#include "outlook/MicrosoftOutlookBackupItem.h"
#include "outlook/Outlook97BackupItem.h"
#include "outlook/OutlookRecords.h"
#include "shared/StringUtils.h"

namespace {

using Outlook::MicrosoftOutlookBackupItem;
using Outlook::Outlook97BackupItem;

// Encodes each code unit low byte first, giving UTF-16LE with no byte order mark; for example u"<"
// becomes 0x3C 0x00.
std::string utf16(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// The UTF-16LE text before the zero padding.
std::u16string textOf(const std::string& data) {
    std::u16string text;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = static_cast<unsigned char>(data[i]) | static_cast<unsigned char>(data[i + 1]) << 8;
        // Stopping at the first zero code unit leaves out the padding after the record; a trailing
        // odd byte is ignored.
        if (!unit) break;
        text.push_back(unit);
    }
    return text;
}

class OutlookRecordsTest : public ::testing::Test {
protected:
    // Registers the record types with the item factory once, before any test of the suite, so read
    // can build items by type.
    static void SetUpTestSuite() { registerOutlookRecords(); }

    template <class T>
    static std::unique_ptr<T> read(DWORD type, const std::string& data, const CString& name) {
        // If the factory returns null for the type, no metadata is applied and the null is
        // returned for the test to assert on.
        std::unique_ptr<T> item(createItemAs<T>(type, nullptr, false));
        if (item) item->setMetaData(data, name);
        return item;
    }
};

TEST_F(OutlookRecordsTest, EmptyOutlookItemIsTwoEmptyListsPaddedToOneBlock) {
    MicrosoftOutlookBackupItem item(nullptr);
    std::string data;
    CString name;
    item.serialize(data, name);
    EXPECT_EQ(name, u"///O/");
    // Even an empty record is padded with zeros to 16384 bytes.
    ASSERT_EQ(data.size(), 16384u);
    EXPECT_EQ(textOf(data),
              u"<MicrosoftOutlookBackupItem><MailFoldersList/><Subfolders/></MicrosoftOutlookBackupItem>");
    // Offsets here are in bytes, so twice the text length is the first padding byte, and no
    // nonzero byte may follow it.
    EXPECT_EQ(data.find_first_not_of('\0', 2 * textOf(data).size()), std::string::npos);
}

TEST_F(OutlookRecordsTest, OutlookItemRoundTripsFoldersAndSubfolders) {
    MicrosoftOutlookBackupItem item(nullptr);
    // Each folder entry holds a name, a time, a count and a selected flag; the flag reads back
    // false below, so it does not survive the record.
    item.folders.push_back({u"Inbox", 1.0, 12, true});
    item.folders.push_back({u"Sent Items", 0.0, -1, false});
    item.folderStates[u"Inbox/b"] = {2.5, 3};
    item.folderStates[u"Inbox/A"] = {0.0, 0};
    std::string data;
    CString name;
    item.serialize(data, name);
    // Time 1.0 is written as this integer, and the converted-form test reads the same integer back
    // as 1.0.
    EXPECT_NE(textOf(data).find(u"last_backup_time=\"4607182418800017408\""), std::u16string::npos);
    // Subfolders in code-unit order: "A" before "b".
    EXPECT_LT(textOf(data).find(u"Inbox/A"), textOf(data).find(u"Inbox/b"));

    // Reading back keeps both folders in their order and both subfolder states.
    auto read = OutlookRecordsTest::read<MicrosoftOutlookBackupItem>(OutlookItemType, data, name);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->folders.size(), 2u);
    EXPECT_EQ(read->folders.front().name, u"Inbox");
    EXPECT_EQ(read->folders.front().time, 1.0);
    EXPECT_EQ(read->folders.front().old_count, 12);
    EXPECT_FALSE(read->folders.front().selected);
    EXPECT_EQ(read->folders.back().old_count, -1);
    ASSERT_EQ(read->folderStates.size(), 2u);
    EXPECT_EQ(read->folderStates[u"Inbox/b"].time, 2.5);
    EXPECT_EQ(read->folderStates[u"Inbox/b"].old_count, 3);
    // The item path joins the Outlook item's path and each folder name with '|'.
    EXPECT_EQ(read->makeItemPath(), u"///O/|Inbox|Sent Items");
}

TEST_F(OutlookRecordsTest, OutlookItemReadsMissingCountsAndTheConvertedForm) {
    // The converter's form: a "MailFolder" list without counts and without
    // subfolders.
    const std::string converted =
        utf16(
            u"<MicrosoftOutlookBackupItem name=\"///O/\" backupTime=\"1600000000\"><MailFolder>"
            u"<MailFolder last_backup_time=\"4607182418800017408\" name=\"Inbox\"/><MailFolder last_backup_time=\"0\" "
            u"name=\"\"/></MailFolder></MicrosoftOutlookBackupItem>") +
        std::string(100, '\0');
    auto item = read<MicrosoftOutlookBackupItem>(OutlookItemType, converted, u"///O/");
    ASSERT_TRUE(item);
    ASSERT_EQ(item->folders.size(), 2u);
    EXPECT_EQ(item->folders.front().time, 1.0);
    // A folder without a count reads back as -1, while a subfolder without one reads back as 0
    // below.
    EXPECT_EQ(item->folders.front().old_count, -1);
    EXPECT_EQ(item->folders.back().name, u"");
    EXPECT_TRUE(item->folderStates.empty());

    const std::string subfolder = utf16(
        u"<MicrosoftOutlookBackupItem><MailFoldersList/><Subfolders><Subfolder mailpath=\"x\" time=\"0\"/>"
        u"</Subfolders></MicrosoftOutlookBackupItem>");
    item = read<MicrosoftOutlookBackupItem>(OutlookItemType, subfolder, u"///O/");
    EXPECT_EQ(item->folderStates[u"x"].old_count, 0);

    // An element with no children is valid and gives no folders.
    item = read<MicrosoftOutlookBackupItem>(OutlookItemType, utf16(u"<MicrosoftOutlookBackupItem/>"), u"///O/");
    EXPECT_TRUE(item->folders.empty());
}

TEST_F(OutlookRecordsTest, OutlookItemRefusesDataThatIsNoXml) {
    MicrosoftOutlookBackupItem item(nullptr);
    // Text that never closes and empty data both throw std::runtime_error rather than giving an
    // empty item.
    EXPECT_THROW(item.setMetaData(utf16(u"<unclosed"), u"///O/"), std::runtime_error);
    EXPECT_THROW(item.setMetaData({}, u"///O/"), std::runtime_error);
}

TEST_F(OutlookRecordsTest, Outlook97RecordIsSizeTimeAndChunkChain) {
    Outlook97BackupItem item(nullptr);
    // The serialized name comes out as ///97/ even though setInfo is given outlook97.data.
    item.setInfo({{}, u"outlook97.data", FILETIME{0x11223344, 0x55667788}});
    auto chunk = std::make_unique<FileChunk>();
    chunk->location.fileName = u"A.c";
    chunk->cipher = u"DES";
    item.setChunk(chunk.release());
    std::string data;
    CString name;
    item.serialize(data, name);
    EXPECT_EQ(name, u"///97/");

    ISerializer in(data);
    // The record starts with two 8-byte values: a size of all one bits, read back as -1, and the
    // time with its high half on top, so FILETIME{0x11223344, 0x55667788} reads as
    // 0x5566778811223344. A byte of 1 follows, here ahead of the chunk.
    EXPECT_EQ(in.read8(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(in.read8(), 0x5566778811223344ull);
    EXPECT_EQ(in.read1(), 1);

    auto read = OutlookRecordsTest::read<Outlook97BackupItem>(Outlook97ItemType, data, name);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->path, u"///97/");
    EXPECT_EQ(read->size, -1);
    EXPECT_EQ(read->time.dwLowDateTime, 0x11223344u);
    ASSERT_TRUE(read->chunk);
    EXPECT_EQ(read->chunk->location.fileName, u"A.c");
    EXPECT_EQ(read->chunk->cipher, u"DES");
    // A single chunk reads back with no next link.
    EXPECT_FALSE(read->chunk->next);
}

TEST_F(OutlookRecordsTest, Outlook97WithoutChunkAndDamagedRecord) {
    Outlook97BackupItem item(u"///97/", nullptr);
    // An item built from a path starts marked changed; one read from a record below does not.
    EXPECT_TRUE(item.changed);
    std::string data;
    CString name;
    item.serialize(data, name);
    // Without a chunk the record is 8 + 8 + 1 = 17 bytes.
    EXPECT_EQ(data.size(), 17u);
    auto read = OutlookRecordsTest::read<Outlook97BackupItem>(Outlook97ItemType, data, name);
    EXPECT_FALSE(read->chunk);
    EXPECT_FALSE(read->changed);
    // Ten bytes end inside the second 8-byte value, so reading must throw.
    EXPECT_THROW(read->setMetaData(data.substr(0, 10), name), std::runtime_error);
}

}  // namespace
