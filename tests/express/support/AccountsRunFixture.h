/*
 * Registers makers for the mail type and the "///E/" path, so that backup and restore each build
 * an AccountsHolder. The holder finds or creates one accounts item the first time it needs it, and
 * passes every call on to that item together with the item's own child record. The makers copy
 * `selection` and `afterBackup` into each holder, so a test sets both before the run. backupMail
 * and restoreMail run the real operations for the test user against the test folder device, then
 * drop the cached storage info so the next run reads from disk. chunkFiles lists what a run left
 * behind.
 */
#pragma once
// Alice's storage on a test folder device with an accounts item below the
// "///E/" record, driven through the real backup, restore and delete as the
// mail item will drive it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backup/StorableItemFactory.h"
#include "express/AccountsBackupItem.h"
#include "express/ExpressRecords.h"
#include "operations/BackupOperation.h"
#include "operations/BackupReport.h"
#include "operations/OperationTestSupport.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageTestFixture.h"
#include "platform/time/FileTime.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/StringCopyAlarms.h"

namespace expresstest {

// Holds the accounts item below the "///E/" record, as the mail item will.
class AccountsHolder : public BackupItem {
public:
    STRING_COPY_ALARMS_OFF
    AccountsHolder(BackupStorageInfo* storage, const std::set<OutlookX::OEFolderPath>& paths,
                   std::function<void()> afterBackup)
        : BackupItem(u"///E/", storage), paths_(paths), afterBackup_(std::move(afterBackup)) {}
    STRING_COPY_ALARMS_ON

    DWORD getType() const override { return OutlookExpressItem2Type; }
    void serialize(Serializer*) override {}
    HICON getIcon() override { return nullptr; }
    // load comes first so that the accounts item and its record are known before the item decides
    // whether anything changed.
    bool update(iterator record) override {
        load(record);
        return accounts_->update(child_);
    }
    // afterBackup_ runs only when it was set, and only after the accounts item's backup has
    // returned, so a test can change things between backup and store.
    void backup(BackupOperation* operation, iterator) override {
        accounts_->backup(operation, child_);
        if (afterBackup_) afterBackup_();
    }
    // If no accounts record was found below ours, a new one is inserted; otherwise the existing
    // one is updated in place. The written record is kept only when the storage writes its own
    // index.
    void storeToIndex(iterator record) override {
        Index::FileStorageIndex* index = storage->getIndex();
        const iterator written = child_.isEnd() ? index->insert(index->getIterator(record), accounts_.get())
                                                : index->update(index->getIterator(child_), accounts_.get());
        accounts_->storeToIndex(written);
        if (storage->writesOwnIndex()) child_ = written;
    }
    void restore(RestoreOperation* operation, iterator record) override {
        load(record);
        accounts_->restore(operation, child_);
    }
    void forEachChunk(ChunkOperation* operation, iterator record) override {
        load(record);
        accounts_->forEachChunk(operation, child_);
    }

private:
    // After the first call it returns at once, so the item, its record and its paths stay as first
    // set. When several children carry the accounts type, the last one wins. With none, or with no
    // record at all, a new item is made.
    void load(iterator record) {
        if (accounts_) return;
        if (!record.isEnd()) {
            Index::FileStorageIndex* index = storage->getIndex();
            for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child)
                if (child.getSign() == OutlookX::GetAccountsItemType()) {
                    accounts_.reset(child.createItemAs<OutlookX::AccountsBackupItem>(storage));
                    child_ = child;
                }
        }
        if (!accounts_) accounts_ = OutlookX::CreateAccountsItem(storage);
        accounts_->setPaths(paths_);
    }

    std::set<OutlookX::OEFolderPath> paths_;
    std::function<void()> afterBackup_;
    std::unique_ptr<OutlookX::AccountsBackupItem> accounts_;
    // The accounts item's own record below ours; storeToIndex takes isEnd to mean that it has not
    // been written yet.
    iterator child_;
};

class AccountsRunFixture : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        registerExpressRecords();
        // The lambdas capture `this`, so each holder gets the selection and callback that are
        // current when it is made; later changes do not reach it.
        registerStorableItemType(OutlookExpressItem2Type, [this](BackupStorageInfo* storage, bool) {
            return new AccountsHolder(storage, selection, afterBackup);
        });
        registerPathItemMaker(u"///E/", [this](const CString&, BackupStorageInfo* storage) {
            return new AccountsHolder(storage, selection, afterBackup);
        });
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
    }
    // Empty makers clear what SetUp registered, so later tests never build these holders.
    void TearDown() override {
        registerPathItemMaker(u"///E/", {});
        registerStorableItemType(OutlookExpressItem2Type, {});
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        StorageTestFixture::TearDown();
    }

    // A test can pass another target device. The no-op retry wait keeps retries from sleeping.
    // Closing the index and dropping the cache make the next operation load the storage afresh.
    std::string backupMail(std::shared_ptr<Device> target = nullptr) {
        BackupOperation operation(target ? target : device, u"alice", {u"///E/"}, false, false, u"AES", u"pw", nullptr);
        operation.waitBeforeRetry = [](DWORD) {};
        const std::string result = optest::outcome(operation);
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        StorageInfoOperation::DropCached();
        return result;
    }

    // Answers are queued before the run and given in order. `questions` records how many boxes the
    // run showed.
    std::string restoreMail(const std::vector<int>& answers = {}) {
        testsupport::ScriptedMessageBoxService boxes;
        optest::ScopedBoxService installed(boxes);
        for (int answer : answers) boxes.answer(answer);
        optest::RecordingSink sink;
        RestoreOperation operation(device, u"alice", std::vector<CString>{u"///E/"}, u"pw", false,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        operation.sink = &sink;
        operation.report = std::make_shared<BackupReport>();
        const std::string result = optest::outcome(operation);
        questions = boxes.shown().size();
        StorageInfoOperation::DropCached();
        return result;
    }

    // Bare file names, sorted so comparisons do not depend on directory order. The error_code
    // overload yields no names, rather than throwing, when the folder is missing.
    std::vector<std::string> chunkFiles() {
        std::vector<std::string> files;
        const std::filesystem::path chunks(device->getPath({FilesFolder, u"alice"}, {}).toUtf8());
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(chunks, error))
            if (entry.is_regular_file()) files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::set<OutlookX::OEFolderPath> selection;
    std::shared_ptr<testsupport::TestFolderDevice> device;
    size_t questions = 0;
    std::function<void()> afterBackup;
};

}  // namespace expresstest
