// The records of the older Outlook Express item ("olex") and its mail folder
// file sub-items ("xfld").
#include <gtest/gtest.h>

#include <memory>

#include "backup/FileChunk.h"
#include "backup/ISerializer.h"
#include "backup/OSerializer.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/OutlookExpressBackupItem.h"
#include "express/OutlookExpressMailFolder.h"

namespace {

using Outlook::OutlookExpressBackupItem;
using Outlook::OutlookExpressMailFolder;

// Registers the express record types once for the whole suite, so that createItemAs can build
// items from their type codes in every test.
class OlderExpressRecordsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerExpressRecords(); }
};

TEST_F(OlderExpressRecordsTest, OlderItemRecordIsItsVersion) {
    OutlookExpressBackupItem item(nullptr);
    std::string data;
    CString name;
    // The older item's record is named "///E/", and its data is a four-byte version, which is 1
    // here, low byte first.
    item.serialize(data, name);
    EXPECT_EQ(name, u"///E/");
    EXPECT_EQ(data, std::string("\x01\x00\x00\x00", 4));

    struct Case {
        std::string data;
        int32_t version;
    };
    // An empty record and a one-byte record are too short to hold a version and are read as
    // version 1; a four-byte record gives its own number, here 2.
    for (const Case& c : {Case{"", 1}, Case{"\x07", 1}, Case{std::string("\x02\x00\x00\x00", 4), 2}}) {
        std::unique_ptr<OutlookExpressBackupItem> read(
            createItemAs<OutlookExpressBackupItem>(OutlookExpressItemType, nullptr, false));
        ASSERT_TRUE(read);
        // Preset to a value no case expects, so each check proves that setMetaData set the
        // version.
        read->version = 9;
        read->setMetaData(c.data, u"///E/");
        EXPECT_EQ(read->version, c.version) << c.data.size();
        EXPECT_EQ(read->path, u"///E/");
    }
}

TEST_F(OlderExpressRecordsTest, NullSerializerIsRefused) {
    OutlookExpressBackupItem item(nullptr);
    OutlookExpressMailFolder folder(nullptr);
    // The cast selects the serialize overload that takes a Serializer pointer instead of the
    // string one.
    EXPECT_THROW(item.serialize(static_cast<Serializer*>(nullptr)), std::runtime_error);
    EXPECT_THROW(folder.serialize(static_cast<Serializer*>(nullptr)), std::runtime_error);
}

TEST_F(OlderExpressRecordsTest, MailFolderRecordLayout) {
    OutlookExpressMailFolder folder(nullptr);
    folder.setInfo({u"Main/Inbox", u"Inbox.dbx", FILETIME{1, 2}});
    auto chunk = std::make_unique<FileChunk>();
    chunk->location.fileName = u"B.c";
    // release hands the pointer to the folder, so the unique_ptr no longer deletes it.
    folder.setChunk(chunk.release());
    std::string data;
    CString name;
    folder.serialize(data, name);
    EXPECT_EQ(name, u"Main/Inbox");

    // The expected prefix is written with OSerializer in the record's order: file name, sub-item
    // name, size, time; the size of -1 comes back as kUnknownSize.
    std::string expected;
    OSerializer out(expected);
    CString fileName = u"Inbox.dbx", subitem = u"Main/Inbox";
    int64_t size = -1;
    FILETIME time{1, 2};
    out.ioString(fileName);
    out.ioString(subitem);
    out.ioInt64(size);
    out.ioInt64(time);
    EXPECT_EQ(data.substr(0, expected.size()), expected);
    EXPECT_EQ(data[expected.size()], 1);

    std::unique_ptr<OutlookExpressMailFolder> read(
        createItemAs<OutlookExpressMailFolder>(OutlookExpressFolderType, nullptr, false));
    ASSERT_TRUE(read);
    read->setMetaData(data, name);
    EXPECT_EQ(read->fileName, u"Inbox.dbx");
    EXPECT_EQ(read->GetSubitemName(), u"Main/Inbox");
    EXPECT_EQ(read->path, u"Main/Inbox");
    EXPECT_EQ(read->size, OutlookExpressMailFolder::kUnknownSize);
    EXPECT_EQ(read->lastWriteTime.dwHighDateTime, 2u);
    ASSERT_TRUE(read->chunk);
    EXPECT_EQ(read->chunk->location.fileName, u"B.c");
    EXPECT_FALSE(read->isSelected());
    // Cutting 40 bytes from the end leaves a record too short to read, and setMetaData throws.
    EXPECT_THROW(read->setMetaData(data.substr(0, data.size() - 40), name), std::runtime_error);
}

TEST_F(OlderExpressRecordsTest, SelectedSubitemFromName) {
    // Built from this sub-item name, the folder comes out already selected and marked changed;
    // setSelected can still clear the selection.
    OutlookExpressMailFolder folder(u"Main/FoldersTreeFile_SYS", u"Folders.dbx", nullptr);
    EXPECT_TRUE(folder.isSelected());
    EXPECT_TRUE(folder.changed);
    EXPECT_EQ(folder.path, u"Main/FoldersTreeFile_SYS");
    folder.setSelected(false);
    EXPECT_FALSE(folder.isSelected());
}

}  // namespace
