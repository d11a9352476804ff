/*
 * Test fixture that runs the real BackupOperation and RestoreOperation over the older Outlook
 * Express item's sub-items, on a test folder device and the simulated mail store. SetUp registers
 * makers so that both the item type OutlookExpressItemType and the path "///E/" produce a StandIn
 * built from the fixture's `files` list and `afterBackup` hook; TearDown clears those makers,
 * every express record type and the OS profile. StandIn's update and restore load the sub-items
 * stored below the item's record, add new ones for listed files not yet stored, and forward the
 * call to each. The helpers write store files with set modification times, read them back, run one
 * backup or restore and give its outcome, and list the stored chunk files.
 */
#pragma once
// The older Outlook Express item's sub-items on alice's storage in a test
// folder device, with the simulated mail client: a stand-in for the older
// item drives them through the real backup and restore.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/OutlookExpressAccounts.h"
#include "express/OutlookExpressBackupItem.h"
#include "express/OutlookExpressMailFolder.h"
#include "operations/BackupOperation.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageTestFixture.h"
#include "platform/process/OsProfile.h"
#include "platform/time/FileTime.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/expressmail/ExpressMailSim.h"

namespace olderexpress {

using Outlook::OutlookExpressBackupSubitem;
using Outlook::OutlookExpressMailFolder;
namespace fs = std::filesystem;

// The older item over the files it is given rather than a selection: its
// stored sub-items, or new ones for those files, all selected, backed up and
// restored; the item's own storeToIndex writes them below its record.
class StandIn : public Outlook::OutlookExpressBackupItem {
public:
    using Files = std::vector<std::pair<CString, CString>>;
    // `files` is copied at construction, so a StandIn sees the list as it stood when the run
    // created it; `afterBackup` may be empty.
    StandIn(BackupStorageInfo* storage, const Files& files, std::function<void()> afterBackup = {})
        : OutlookExpressBackupItem(storage), files_(files), afterBackup_(std::move(afterBackup)) {}

    // Returns true whatever the sub-items' update results are, so the run always goes on to back
    // this item up.
    bool update(iterator record) override {
        load(record);
        for (Subitem& subitem : subitems) subitem.item->update(subitem.record);
        return true;
    }
    // Uses the sub-items that update loaded and never loads them itself, so it backs up nothing
    // unless update ran first on the same object.
    void backup(BackupOperation* operation, iterator) override {
        for (Subitem& subitem : subitems) subitem.item->backup(operation, subitem.record);
        // Runs after every sub-item has been backed up, letting a test change the store files
        // between the scan and the run's storing of the chunks.
        if (afterBackup_) afterBackup_();
    }
    // Loads afresh from the record, so the restore works from what the index holds, not from any
    // earlier backup's objects.
    void restore(RestoreOperation* operation, iterator record) override {
        load(record);
        for (Subitem& subitem : subitems) subitem.item->restore(operation, subitem.record);
    }

private:
    // Appends to `subitems`: first each stored child of the record, then a new item for each
    // listed name that no stored child carries.
    void load(iterator record) {
        // An end iterator means the item has no stored record yet, as on a first backup, so only
        // new sub-items are made.
        if (!record.isEnd()) {
            Index::FileStorageIndex* index = storage->getIndex();
            for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
                std::unique_ptr<OutlookExpressBackupSubitem> item(
                    child.createItemAs<OutlookExpressBackupSubitem>(storage));
                // Every stored child is selected, even one whose name is no longer in `files_`, so
                // it still takes part in backup and restore.
                item->setSelected(true);
                subitems.push_back({std::move(item), child});
            }
        }
        for (const auto& [name, file] : files_) {
            // Matching is by sub-item name alone; the file name of a listed pair is ignored once a
            // stored child has that name.
            const bool stored = std::any_of(subitems.begin(), subitems.end(), [&](const Subitem& subitem) {
                return static_cast<OutlookExpressBackupSubitem&>(*subitem.item).GetSubitemName() == name;
            });
            if (stored) continue;
            std::unique_ptr<BackupItem> item;
            if (name == u"Accounts")
                item = std::make_unique<Outlook::OutlookExpressAccounts>(name, storage);
            else
                item = std::make_unique<OutlookExpressMailFolder>(name, file, storage);
            // An end record marks a sub-item that has nothing stored yet.
            subitems.push_back({std::move(item), Index::FileStorageIndex::end()});
        }
    }

    Files files_;
    std::function<void()> afterBackup_;
};

class OlderItemFixture : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        registerExpressRecords();
        // The makers capture `this` and pass `files` and `afterBackup` when the item is made, so a
        // test may change either before a run, as the mail folder tests do.
        registerStorableItemType(OutlookExpressItemType, [this](BackupStorageInfo* storage, bool) {
            return new StandIn(storage, files, afterBackup);
        });
        registerPathItemMaker(u"///E/", [this](const CString&, BackupStorageInfo* storage) {
            return new StandIn(storage, files, afterBackup);
        });
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
        // The identity "Main" is the one that the default `files` entry "Main/Inbox" names; `root`
        // is its store folder, where writeFile and readFile work.
        alice = sim.addIdentity("Main");
        root = fs::path(sim.storeRoot(alice));
    }
    void TearDown() override {
        registerPathItemMaker(u"///E/", {});
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        // Tests may set the OS profile to change the message box keys, so it is reset before the
        // next test.
        platform::resetOsProfile();
        StorageTestFixture::TearDown();
    }

    // Sets both the access time and the modification time to whole seconds, so update compares
    // exact times against the stored FILETIME.
    void writeFile(const std::string& name, const std::string& bytes, time_t seconds) {
        std::ofstream(root / name, std::ios::binary | std::ios::trunc) << bytes;
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, (root / name).c_str(), times, 0));
    }
    std::string readFile(const std::string& name) {
        std::ifstream in(root / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Backs up "///E/" for the test user on the given device, or on the fixture's device when none
    // is given; retries do not wait.
    std::string backupMail(std::shared_ptr<Device> target = nullptr) {
        BackupOperation operation(target ? target : device, u"alice", {u"///E/"}, false, false, CString(), CString(),
                                  nullptr);
        operation.waitBeforeRetry = [](DWORD) {};
        const std::string result = optest::outcome(operation);
        // loadedStorageInfo can be null when the run fails before loading the storage, so the
        // index is closed only when there is one.
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        // Dropping the cached storage info makes the next operation read the storage from the
        // device again.
        StorageInfoOperation::DropCached();
        return result;
    }

    // Restores with the user's answers scripted; the boxes shown.
    std::string restoreMail(const std::vector<int>& answers = {},
                            std::vector<platform::MessageBoxRequest>* shown = nullptr) {
        // Scripted answers are queued in order and given to the boxes as they are shown; `shown`
        // receives every box that was requested.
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

    // Gives the bare file names found in any subfolder of the user's FilesFolder, sorted, so two
    // listings can be compared directly.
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
    // By default there is one mail folder sub-item, "Main/Inbox" over Inbox.dbx.
    StandIn::Files files = {{u"Main/Inbox", u"Inbox.dbx"}};
    std::function<void()> afterBackup;
    std::shared_ptr<testsupport::TestFolderDevice> device;
};

}  // namespace olderexpress
