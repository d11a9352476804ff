// The older Outlook Express item's mail folder files ("xfld"): when a file
// counts as changed, where it lies, and its way through a real backup and
// restore, driven by a stand-in for the older item.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/FoldersDBXBackupItem.h"
#include "express/MessagesDBXBackupItem.h"
#include "express/OutlookExpressBackupItem.h"
#include "express/OutlookExpressMailFolder.h"
#include "operations/BackupOperation.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageTestFixture.h"
#include "platform/FileTime.h"
#include "platform/OsProfile.h"
#include "support/FaultInjectingDevice.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using Outlook::OutlookExpressBackupSubitem;
using Outlook::OutlookExpressMailFolder;
namespace fs = std::filesystem;

constexpr time_t kStoredSeconds = 1'600'000'000;

// Stands where the older item will: its stored sub-items, or new ones for
// the files it is given, selected, backed up, written below its record and
// restored.
class StandIn : public Outlook::OutlookExpressBackupItem {
public:
    using Files = std::vector<std::pair<CString, CString>>;
    StandIn(BackupStorageInfo* storage, const Files& files, std::function<void()> afterBackup = {})
        : OutlookExpressBackupItem(storage), files_(files), afterBackup_(std::move(afterBackup)) {}

    bool update(iterator record) override {
        load(record);
        for (Subitem& subitem : subitems) subitem.item->update(subitem.record);
        return true;
    }
    void backup(BackupOperation* operation, iterator) override {
        for (Subitem& subitem : subitems) subitem.item->backup(operation, subitem.record);
        if (afterBackup_) afterBackup_();
    }
    void storeToIndex(iterator record) override {
        Index::FileStorageIndex* index = storage->getIndex();
        for (Subitem& subitem : subitems) {
            if (!subitem.item->isStored()) continue;
            if (subitem.record.isEnd()) index->insert(index->getIterator(record), subitem.item.get());
            else index->update(index->getIterator(subitem.record), subitem.item.get());
            subitem.item->storeToIndex(subitem.record);
        }
    }
    void restore(RestoreOperation* operation, iterator record) override {
        load(record);
        for (Subitem& subitem : subitems) subitem.item->restore(operation, subitem.record);
    }

private:
    void load(iterator record) {
        if (!record.isEnd()) {
            Index::FileStorageIndex* index = storage->getIndex();
            for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
                std::unique_ptr<OutlookExpressBackupSubitem> item(
                    child.createItemAs<OutlookExpressBackupSubitem>(storage));
                item->setSelected(true);
                subitems.push_back({std::move(item), child});
            }
        }
        for (const auto& [name, file] : files_) {
            const bool stored = std::any_of(subitems.begin(), subitems.end(), [&](const Subitem& subitem) {
                return static_cast<OutlookExpressBackupSubitem&>(*subitem.item).GetSubitemName() == name;
            });
            if (!stored)
                subitems.push_back({std::make_unique<OutlookExpressMailFolder>(name, file, storage),
                                    Index::FileStorageIndex::end()});
        }
    }

    Files files_;
    std::function<void()> afterBackup_;
};

class OlderMailFolder : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        registerExpressRecords();
        registerStorableItemType(OutlookExpressItemType, [this](BackupStorageInfo* storage, bool) {
            return new StandIn(storage, files, afterBackup);
        });
        registerPathItemMaker(u"///E/", [this](const CString&, BackupStorageInfo* storage) {
            return new StandIn(storage, files, afterBackup);
        });
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
        alice = sim.addIdentity("Main");
        root = fs::path(sim.storeRoot(alice));
    }
    void TearDown() override {
        registerPathItemMaker(u"///E/", {});
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        platform::resetOsProfile();
        StorageTestFixture::TearDown();
    }

    void writeFile(const std::string& name, const std::string& bytes, time_t seconds) {
        std::ofstream(root / name, std::ios::binary | std::ios::trunc) << bytes;
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, (root / name).c_str(), times, 0));
    }
    std::string readFile(const std::string& name) {
        std::ifstream in(root / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string backupMail(std::shared_ptr<Device> target = nullptr) {
        BackupOperation operation(target ? target : device, u"alice", {u"///E/"}, false, false, CString(), CString(),
                                  nullptr);
        operation.waitBeforeRetry = [](DWORD) {};
        const std::string result = optest::outcome(operation);
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        StorageInfoOperation::DropCached();
        return result;
    }

    // Restores with the user's answers scripted; the boxes shown.
    std::string restoreMail(const std::vector<int>& answers = {},
                            std::vector<platform::MessageBoxRequest>* shown = nullptr) {
        testsupport::ScriptedMessageBoxService boxes;
        optest::ScopedBoxService installed(boxes);
        for (int answer : answers) boxes.answer(answer);
        optest::RecordingSink sink;
        RestoreOperation operation(device, u"alice", std::vector<CString>{u"///E/"}, CString(), false,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        operation.sink = &sink;
        const std::string result = optest::outcome(operation);
        if (shown) *shown = boxes.shown();
        StorageInfoOperation::DropCached();
        return result;
    }

    std::vector<std::string> chunkFiles() {
        std::vector<std::string> files;
        const fs::path chunks(device->getPath({FilesFolder, u"alice"}, {}).toUtf8());
        for (const auto& entry : fs::recursive_directory_iterator(chunks))
            if (entry.is_regular_file()) files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    testsupport::ExpressMailSim sim;
    std::string alice;
    fs::path root;
    StandIn::Files files = {{u"Main/Inbox", u"Inbox.dbx"}};
    std::function<void()> afterBackup;
    std::shared_ptr<testsupport::TestFolderDevice> device;
};

TEST_F(OlderMailFolder, UpdateTellsWhetherTheFileChanged) {
    writeFile("Inbox.dbx", "0123456789", kStoredSeconds);
    struct Row {
        const char* name;
        int64_t storedSize;
        time_t storedSeconds;
        bool changed;
    };
    const Row rows[] = {
        {"equal time", 10, kStoredSeconds, false},
        {"newer time", 10, kStoredSeconds - 5, true},
        {"equal time, other size", 11, kStoredSeconds, true},
        {"unknown size, same time", OutlookExpressMailFolder::kUnknownSize, kStoredSeconds, false},
        {"unknown size, other time", OutlookExpressMailFolder::kUnknownSize, kStoredSeconds + 5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OutlookExpressMailFolder item(nullptr);
        item.setInfo(u"Inbox.dbx", u"Main/Inbox", platform::fileTimeFromTimeT(row.storedSeconds), row.storedSize);
        item.setChunk(new FileChunk);
        item.setSelected(true);
        EXPECT_EQ(item.update({}), row.changed);
        EXPECT_EQ(item.size, 10);
        EXPECT_EQ(platform::fileTimeToTicks(item.lastWriteTime),
                  platform::fileTimeToTicks(platform::fileTimeFromTimeT(kStoredSeconds)));
    }
    OutlookExpressMailFolder unselected(nullptr);
    unselected.setInfo(u"Inbox.dbx", u"Main/Inbox", {}, 10);
    EXPECT_FALSE(unselected.update({}));
}

TEST_F(OlderMailFolder, FullPathUsesTheLastIdentityOfTheUserName) {
    const std::string second = sim.addIdentity("Main");
    sim.addIdentity("main");
    OutlookExpressMailFolder item(u"Main/Inbox", u"Inbox.dbx", nullptr);
    EXPECT_EQ(fs::path(item.MakeFullPath().toUtf8()), fs::path(sim.storeRoot(second)) / "Inbox.dbx");
    OutlookExpressMailFolder nobody(u"Nobody/Inbox", u"Inbox.dbx", nullptr);
    EXPECT_EQ(nobody.MakeFullPath(), CString());
}

TEST_F(OlderMailFolder, FileItemsTakeTheNameParts) {
    OutlookExpressMailFolder plain(u"Inbox", u"Inbox.dbx", nullptr);
    const auto messages = plain.MakeMessagesDbxItem();
    EXPECT_EQ(messages->identityName(), CString());
    EXPECT_EQ(messages->folderName, u"Inbox");
    EXPECT_EQ(messages->folderFileName, u"Inbox.dbx");
    OutlookExpressMailFolder nested(u"Main/Inbox/Sub", u"Sub.dbx", nullptr);
    EXPECT_EQ(nested.MakeMessagesDbxItem()->folderName, u"Inbox/Sub");
    EXPECT_EQ(nested.MakeFoldersDbxItem()->identityName(), u"Main");
}

TEST_F(OlderMailFolder, StoredNameOutsideTheStoreFolderIsRefused) {
    fs::create_directories(root / "sub");
    writeFile("sub/x", "outside", kStoredSeconds);
    for (const char16_t* name : {u"../x", u"sub/x", u"sub\\x", u"..", u"."}) {
        SCOPED_TRACE(CString(name).toUtf8());
        OutlookExpressMailFolder item(u"Main/Inbox", name, nullptr);
        item.setChunk(new FileChunk);
        EXPECT_THROW(item.update({}), std::runtime_error);
        EXPECT_THROW(item.backup(nullptr, {}), std::runtime_error);
        EXPECT_THROW(item.restore(nullptr, {}), std::runtime_error);
    }
    EXPECT_EQ(readFile("sub/x"), "outside");
}

TEST_F(OlderMailFolder, ChangedFileIsRestoredByteForByte) {
    writeFile("Inbox.dbx", std::string("stored\0bytes", 12), kStoredSeconds);
    ASSERT_EQ(backupMail(), "ok");
    writeFile("Inbox.dbx", "changed", kStoredSeconds - 60);
    std::vector<platform::MessageBoxRequest> shown;
    ASSERT_EQ(restoreMail({}, &shown), "ok");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(readFile("Inbox.dbx"), std::string("stored\0bytes", 12));
}

TEST_F(OlderMailFolder, RestoreAsksOnlyWhenTheFileOnDiskIsNewer) {
    files = {{u"Main/Inbox", u"Inbox.dbx"}, {u"Main/Sent", u"Sent.dbx"}};
    writeFile("Inbox.dbx", "stored inbox", kStoredSeconds);
    writeFile("Sent.dbx", "stored sent", kStoredSeconds);
    ASSERT_EQ(backupMail(), "ok");
    struct Row {
        const char* name;
        time_t seconds;
        std::vector<int> answers;
        size_t questions;
        const char* inbox;
        const char* sent;
    };
    const Row rows[] = {
        {"equal times", kStoredSeconds, {}, 0, "on disk", "on disk"},
        // The later file's record comes first.
        {"newer, yes then no", kStoredSeconds + 60, {1, 2}, 2, "on disk", "stored sent"},
        {"newer, yes to all", kStoredSeconds + 60, {MSG_RESULT_OVERWRITEALL}, 1, "stored inbox",
         "stored sent"},
        {"older", kStoredSeconds - 60, {}, 0, "stored inbox", "stored sent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile("Inbox.dbx", "on disk", row.seconds);
        writeFile("Sent.dbx", "on disk", row.seconds);
        std::vector<platform::MessageBoxRequest> shown;
        ASSERT_EQ(restoreMail(row.answers, &shown), "ok");
        ASSERT_EQ(shown.size(), row.questions);
        for (const auto& box : shown) EXPECT_EQ(box.key, u"MsgWindowsMailOverwriteConfirmation");
        EXPECT_EQ(readFile("Inbox.dbx"), row.inbox);
        EXPECT_EQ(readFile("Sent.dbx"), row.sent);
    }
    // A missing file comes back without a question; the older client's
    // systems name their own mail client.
    platform::setOsProfile({5, 1, 2600, true});
    fs::remove(root / "Inbox.dbx");
    writeFile("Sent.dbx", "on disk", kStoredSeconds + 60);
    std::vector<platform::MessageBoxRequest> shown;
    ASSERT_EQ(restoreMail({2}, &shown), "ok");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].key, u"MsgOutlookExpressOverwriteConfirmation");
    EXPECT_EQ(readFile("Inbox.dbx"), "stored inbox");
}

TEST_F(OlderMailFolder, StoreThatFailsOrIsSkippedKeepsTheFirstCopy) {
    writeFile("Inbox.dbx", "first", kStoredSeconds);
    ASSERT_EQ(backupMail(), "ok");
    const std::vector<std::string> firstChunks = chunkFiles();
    ASSERT_EQ(firstChunks.size(), 1u);

    writeFile("Inbox.dbx", "second", kStoredSeconds + 100);
    auto faulty = std::make_shared<testsupport::FaultInjectingDevice>(device);
    faulty->storeFault = [](const CString&, const StorageLocation& at) { return at.kind == FilesFolder ? 0 : -1; };
    EXPECT_NE(backupMail(faulty), "ok");
    EXPECT_EQ(chunkFiles(), firstChunks);

    // The file goes after the scan: its copy is skipped while the run stores.
    afterBackup = [&] { fs::remove(root / "Inbox.dbx"); };
    EXPECT_EQ(backupMail(), "ok");
    EXPECT_EQ(chunkFiles(), firstChunks);
    afterBackup = nullptr;

    ASSERT_EQ(restoreMail(), "ok");
    EXPECT_EQ(readFile("Inbox.dbx"), "first");
}

}  // namespace
