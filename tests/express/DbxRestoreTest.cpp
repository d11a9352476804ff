// Stored mail-store files of an older storage, brought back through a real
// restore: a legacy storage whose mail item holds a "Folders.dbx" and a
// folder file, upgraded, then restored by an item that drives the file items
// as the older mail item does.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "LegacyStorageWriter.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/FoldersDBXBackupItem.h"
#include "express/MessagesDBXBackupItem.h"
#include "express/OutlookExpressBackupItem.h"
#include "express/OutlookExpressMailFolder.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageTestFixture.h"
#include "operations/UpgradeStorageOperation.h"
#include "shared/Paths.h"
#include "shared/TempFiles.h"
#include "support/DbxWriter.h"
#include "support/ExpressTestTools.h"

namespace {

using namespace OutlookX;
using dbxfix::DbxWriter;
using expresstest::temporaryMailFiles;
namespace fs = std::filesystem;

// The legacy writer gets this password directly and the restore gets it converted to a CString, so
// both ends work with the same secret.
constexpr char kPassword[] = "old secret";

// One message as the visitor received it, with its text and store flags; the defaulted equality
// lets a test compare whole vectors.
struct Message {
    std::string text;
    uint32_t flags;
    bool operator==(const Message&) const = default;
};

// What the driving item saw.
struct RestoreLog {
    // The run is aborted once every file is back, before any message is read.
    bool abortBeforeMessages = false;
    // Each item whose OnDbxRestored call arrived, in order of arrival; a repeated pointer would
    // show as fewer distinct entries than calls.
    std::vector<BackupItem*> told;
    // Maps a folder file name to its slash-joined folder path, and is filled only once every file
    // item has reported.
    std::map<std::string, std::string> folders;
    std::vector<Message> messages;
};

// Appends each message it is handed and returns true every time, so this visitor never stops an
// enumeration early.
class CollectingVisitor : public IMessageVisitor {
public:
    explicit CollectingVisitor(std::vector<Message>& out) : out_(out) {}
    bool visit(std::string_view message, uint32_t storeFlags) override {
        out_.push_back({std::string(message), storeFlags});
        return true;
    }

private:
    // Refers to a vector owned by the caller, which must outlive the visitor.
    std::vector<Message>& out_;
};

// Makes one file item per stored "identity/folder" sub-item, restores them
// and, once every one has reported, reads the folder map and the messages.
class DrivingItem : public Outlook::OutlookExpressBackupItem {
public:
    DrivingItem(BackupStorageInfo* storage, RestoreLog& log) : OutlookExpressBackupItem(storage), log_(log) {}

    // Makes every file item in a first pass and restores them in a second, so items_.size() is
    // already final when the first OnDbxRestored arrives and the count check there can work.
    void restore(RestoreOperation* operation, iterator record) override {
        // Kept so that OnDbxRestored can abort the same run later.
        run_ = operation;
        Index::FileStorageIndex* index = storage->getIndex();
        for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
            // The folder objects stay in stored_ because each file item is handed
            // folder.chunk.get(), a raw pointer into a folder.
            stored_.emplace_back(child.createItemAs<Outlook::OutlookExpressMailFolder>(storage));
            Outlook::OutlookExpressMailFolder& folder = *stored_.back();
            const CString name = folder.GetSubitemName();
            // The sub-item name is split at its first slash, so "Main/Inbox" gives identity "Main"
            // and folder "Inbox".
            const int slash = name.Find(u'/');
            const CString identity = name.Left(slash), folderName = name.Mid(slash + 1);
            // The sub-item named "Folders" becomes the folder-map item, and every other sub-item
            // becomes a message item that also gets the base name of its stored file path.
            if (folderName == u"Folders") {
                auto item = std::make_unique<FoldersDBXBackupItem>(storage, identity, folder.chunk.get());
                // folders_ stays null if no "Folders" sub-item exists, and OnDbxRestored
                // dereferences it, so the storage must hold one.
                folders_ = item.get();
                items_.push_back(std::move(item));
            } else {
                auto item = std::make_unique<MessagesDBXBackupItem>(
                    storage, identity, folderName, extractFileName(folder.fileName), folder.chunk.get());
                messages_.push_back(item.get());
                items_.push_back(std::move(item));
            }
        }
        for (auto& item : items_) {
            // The owner is set before restore so that each file item has this item to report to.
            item->setOwner(this);
            item->restore(operation, record);
        }
    }

    // Runs once for each file item. Until the number of reports equals the number of items it only
    // records the report, and on the last report it reads the folder map and then the messages.
    void OnDbxRestored(BackupItem* item) override {
        log_.told.push_back(item);
        if (log_.told.size() != items_.size()) return;
        const std::shared_ptr<FoldersMap> folders = folders_->GetFoldersMap();
        for (const auto& [file, folder] : folders->files())
            log_.folders[file.toUtf8()] = folders->pathOf(folder).Join(u'/', false).toUtf8();
        // The abort is raised before the enumeration below, and the abort test expects
        // log_.messages to stay empty.
        if (log_.abortBeforeMessages) run_->abort();
        CollectingVisitor visitor(log_.messages);
        // Messages are appended one item at a time in messages_ order, which is the order of the
        // stored sub-items.
        for (MessagesDBXBackupItem* messages : messages_) messages->EnumMessages(visitor);
    }

private:
    RestoreLog& log_;
    RestoreOperation* run_ = nullptr;
    // Owns the folder objects whose chunks the file items in items_ point to.
    std::vector<std::unique_ptr<Outlook::OutlookExpressMailFolder>> stored_;
    std::vector<std::unique_ptr<DbxFileItem>> items_;
    // These two members are views that do not own anything; the items they point to are owned by
    // items_.
    FoldersDBXBackupItem* folders_ = nullptr;
    std::vector<MessagesDBXBackupItem*> messages_;
};

class DbxRestore : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        // The mail item's factory is registered after the express records, so the DrivingItem
        // factory is the one left in place for OutlookExpressItemType.
        registerExpressRecords();
        registerStorableItemType(OutlookExpressItemType,
                                 [this](BackupStorageInfo* storage, bool) { return new DrivingItem(storage, log); });
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
    }
    void TearDown() override {
        // Every express factory is cleared, including the one that captured this fixture, so a
        // later test cannot reach a lambda that holds this fixture's log.
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        StorageTestFixture::TearDown();
    }

    // A legacy storage of alice's with one mail item holding the two files,
    // upgraded to the current format.
    void writeUpgradedStorage() {
        DbxWriter folders;
        // The second folder record refers to the number 2 of the first, and the expected paths
        // place it below Inbox.
        const std::vector<uint32_t> records = {folders.addFolder(2, 1, "Inbox", "Inbox.dbx"),
                                               folders.addFolder(3, 2, "Entw\xFCrfe", "Drafts.dbx")};
        // The root of the folder tree and the count 2 go into the header; the tree is built with
        // fan-out 3.
        folders.setFolderIndex(folders.addTree(records, 3).root, 2);
        DbxWriter inbox;
        const std::vector<uint32_t> messages = {
            inbox.addMessage(0x80, inbox.addText({"Subject: one\r\n\r\nfirst"}).front()),
            inbox.addMessage(0x08, inbox.addText({"Subject: two\r\n", "\r\nsecond"}).front())};
        inbox.setMessageIndex(inbox.addTree(messages, 3).root, 2);

        // The legacy storage is written at the storage root of the device that the fixture set up
        // on "target".
        fixtures::LegacyStorageWriter writer(fs::path(device->getPath({StorageRoot, {}}, {}).toUtf8()), kPassword);
        // The sub-item names are the ones DrivingItem splits at the slash, and the path list pairs
        // each of them with its file path.
        writer.add({"///E/",
                    "0",
                    "item1",
                    true,
                    true,
                    0x5F5E1001,
                    "Main/Inbox>C:\\Store\\Inbox.dbx|Main/Folders>C:\\Store\\Folders.dbx",
                    {{"Main/Inbox", std::string(inbox.bytes().begin(), inbox.bytes().end())},
                     {"Main/Folders", std::string(folders.bytes().begin(), folders.bytes().end())}},
                    std::nullopt,
                    {}});
        writer.writeIndex();
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
        bool upgraded = false;
        UpgradeStorageOperation upgrade(services.target, u"alice", u"pw", u"AES", u"pw", true, false, &upgraded);
        // An ASSERT_* inside a void helper returns only from the helper, so the test keeps going
        // and fails later when it restores.
        ASSERT_EQ(optest::outcome(upgrade), "ok");
        ASSERT_TRUE(upgraded);
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
    }

    // "ok" or the restore's error; the items are gone afterwards.
    std::string restoreMail() {
        std::string result;
        {
            // The restore lives in its own scope, so it and its items are destroyed before the
            // cache is dropped below.
            RestoreOperation restore(device, u"alice", {u"///E/"}, CString::fromUtf8(kPassword), true, 0);
            restore.ignoreReleaseDelayMs = 0;
            result = optest::outcome(restore);
        }
        StorageInfoOperation::DropCached();
        return result;
    }

    RestoreLog log;
    std::shared_ptr<testsupport::TestFolderDevice> device;
};

TEST_F(DbxRestore, RestoredFilesGiveTheFolderPathsAndTheMessagesAsWritten) {
    writeUpgradedStorage();
    ASSERT_EQ(restoreMail(), "ok");
    EXPECT_EQ(log.told.size(), 2u);
    // Two reports from two distinct items means no item reported twice.
    EXPECT_EQ(std::set<BackupItem*>(log.told.begin(), log.told.end()).size(), 2u);
    const std::map<std::string, std::string> folders = {{"Drafts.dbx", "Main/Inbox/Entw\u00FCrfe"},
                                                        {"Inbox.dbx", "Main/Inbox"}};
    EXPECT_EQ(log.folders, folders);
    // The second message's two blocks come back joined into one text, and its flags come back as
    // 0x00A.
    const std::vector<Message> messages = {{"Subject: one\r\n\r\nfirst", 0}, {"Subject: two\r\n\r\nsecond", 0x00A}};
    EXPECT_EQ(log.messages, messages);
    // No temporary mail file may be left after a successful restore.
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>());
}

TEST_F(DbxRestore, AnAbortedRestoreReadsNoFurtherMessage) {
    writeUpgradedStorage();
    log.abortBeforeMessages = true;
    EXPECT_EQ(restoreMail(), "aborted");
    // Both items still report, because the abort is raised only from within the last report.
    EXPECT_EQ(log.told.size(), 2u);
    EXPECT_EQ(log.messages, std::vector<Message>{});
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>());
}

TEST_F(DbxRestore, RestoreThatFailsBeforeTheNotificationsLeavesNoTemporaryFile) {
    writeUpgradedStorage();
    // Every regular file under alice's files folder is emptied, so reading the chunks fails before
    // any file item can report.
    const fs::path chunks(device->getPath({FilesFolder, u"alice"}, {}).toUtf8());
    for (const auto& entry : fs::recursive_directory_iterator(chunks))
        if (entry.is_regular_file()) fs::resize_file(entry.path(), 0);
    EXPECT_NE(restoreMail(), "ok");
    EXPECT_TRUE(log.told.empty());
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>());
}

}  // namespace
