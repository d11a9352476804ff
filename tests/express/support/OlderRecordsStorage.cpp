/*
 * Writes a storage whose "///E/" record holds an older mail item, with one mail-folder sub-item
 * per stored file and one accounts sub-item. It does this with a StoreOperation whose execute
 * builds everything in a fresh storage view, adds each image and the accounts export as chunks,
 * hands the item to the view and then stores. When the index is written, OlderRecordsItem inserts
 * an older item record below its own record and the sub-items below that. It writes no backup data
 * of its own, so the chunks come only from the run. writeOlderRecordsStorage returns the run's
 * outcome as text.
 */
#include "OlderRecordsStorage.h"

#include "backup/MemoryInputSource.h"
#include "express/OEBackupItem2.h"
#include "express/OutlookExpressAccounts.h"
#include "express/OutlookExpressBackupItem.h"
#include "express/OutlookExpressMailFolder.h"
#include "operations/StorageTestFixture.h"
#include "operations/StoreOperation.h"

namespace oldmail {

namespace {

using iterator = Index::FileStorageIndex::iterator;

std::shared_ptr<BackupInputSource> bytesSource(const std::string& bytes) {
    return std::make_shared<MemoryInputSource>(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}

// The mail item's record with an empty older item below it that holds the
// sub-items; their chunks are stored by the run.
class OlderRecordsItem : public OutlookX::OEBackupItem2 {
public:
    explicit OlderRecordsItem(BackupStorageInfo* storage) : OEBackupItem2(u"///E/", storage) {}

    void backup(BackupOperation*, iterator) override {}
    void storeToIndex(iterator record) override {
        Index::FileStorageIndex& index = *storage->getIndex();
        // A stack item is enough here, because only its index record is written and the sub-items
        // are inserted below that record.
        Outlook::OutlookExpressBackupItem older(nullptr);
        const iterator olex = index.insert(index.getIterator(record), &older);
        for (const auto& subitem : subitems) index.insert(olex, subitem.get());
    }

    std::vector<std::unique_ptr<BackupItem>> subitems;
};

class OlderRecordsRun : public StoreOperation {
public:
    OlderRecordsRun(std::shared_ptr<Device> device, const std::string& password, const std::vector<StoredFile>& files,
                    const std::string& accountsExport)
        : StoreOperation(std::move(device), u"alice", 1, false, true, u"AES", CString::fromUtf8(password)),
          files_(files),
          accounts_(accountsExport) {
        // itemNames points at a member, so the name list lives as long as the run.
        itemNames = &names_;
        // A no-op retry wait keeps failed attempts from sleeping.
        waitBeforeRetry = [](DWORD) {};
    }

    void execute() override {
        setStorageInfo(std::make_unique<BackupStorageInfo>());
        BackupStorageInfo* view = storageInfo.get();
        view->setCurrentOperation(this);
        // The run has one item, "///E/", at position 0 of names_.
        setCurrentItem(0);
        auto item = std::make_unique<OlderRecordsItem>(view);
        for (const StoredFile& file : files_) {
            auto folder = std::make_unique<Outlook::OutlookExpressMailFolder>(
                CString::fromUtf8(file.name), CString::fromUtf8(file.fileName), nullptr);
            const auto& bytes = file.content.bytes();
            folder->setChunk(addChunk(bytesSource(std::string(bytes.begin(), bytes.end()))));
            item->subitems.push_back(std::move(folder));
        }
        auto accounts = std::make_unique<Outlook::OutlookExpressAccounts>(u"Accounts", nullptr);
        // The export size is the byte length of the accounts text stored as its chunk.
        accounts->exportSize = static_cast<int64_t>(accounts_.size());
        accounts->chunk.reset(addChunk(bytesSource(accounts_)));
        item->subitems.push_back(std::move(accounts));
        // The view takes ownership of the item; the end iterator means no record exists yet.
        view->backupItem(item.release(), u"///E/", Index::FileStorageIndex::end(), nullptr);
        store();
    }

private:
    std::vector<StoredFile> files_;
    std::string accounts_;
    std::vector<CString> names_{u"///E/"};
};

}  // namespace

std::string writeOlderRecordsStorage(std::shared_ptr<Device> device, const std::string& password,
                                     const std::vector<StoredFile>& files, const std::string& accountsExport) {
    OlderRecordsRun run(std::move(device), password, files, accountsExport);
    return optest::outcome(run);
}

}  // namespace oldmail
