#pragma once
// A small stored item for the store and restore tests, registered in the
// item factory under its own code: a file, or a folder holding files, each
// with its chunk chain. It restores the way the file items do in outline:
// each file through translatePath and confirmOverwrite into a restored-file
// target, and its folder through createFolder once a file was queued. Plus a
// run that stores such items, standing in for the backup operation.
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "backup/BackupInputSource.h"
#include "backup/BackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileChunk.h"
#include "backup/FileOutputTarget.h"
#include "backup/MemoryInputSource.h"
#include "backup/StorableItemFactory.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "operations/StoreOperation.h"
#include "platform/files/FileApi.h"
#include "shared/EasyException.h"
#include "shared/File.h"

namespace optest {

inline constexpr DWORD kTestStoredItemType = makeTypeCode("tsti");

class TestStoredItem : public BackupItem {
public:
    struct File {
        CString name;  // empty: the item is this file
        FileChunk* chunk = nullptr;
    };

    using BackupItem::BackupItem;
    ~TestStoredItem() override {
        for (File& file : files) delete file.chunk;
    }

    DWORD getType() const override { return kTestStoredItemType; }
    void backup(BackupOperation*, iterator) override {}
    void forEachChunk(ChunkOperation* operation, iterator) override {
        for (File& file : files)
            if (file.chunk) operation->processChunk(file.chunk, this);
    }
    bool update(iterator) override { return true; }
    bool isStored() override {
        for (const File& file : files)
            if (file.chunk && file.chunk->hasStoredFile()) return true;
        return false;
    }
    HICON getIcon() override { return nullptr; }
    void serialize(Serializer* serializer) override {
        serializer->ioInt(attributes);
        int count = static_cast<int>(files.size());
        serializer->ioInt(count);
        if (serializer->isReading()) files.resize(static_cast<size_t>(std::max(count, 0)));
        for (File& file : files) {
            serializer->ioString(file.name);
            serializeChunkChain(*serializer, file.chunk);
        }
    }
    using BackupItem::serialize;

    void restore(RestoreOperation* operation, iterator) override {
        const int before = operation->getRestoredCount();
        for (File& file : files) {
            if (!file.chunk || !file.chunk->hasStoredFile()) continue;
            const CString stored = file.name.IsEmpty() ? path : path + u"/" + file.name;
            const CString destination = operation->translatePath(stored);
            if (destination.IsEmpty()) continue;
            if (Util::File::Exists(destination) && !operation->confirmOverwrite(stored, true)) continue;
            operation->queueFinishStep(new RestoreFileOutputTarget(destination, {}, true), file.chunk, this);
        }
        if (isFolder() && operation->getRestoredCount() != before) operation->createFolder(path, attributes);
    }

    void restoreNotification(RestoreOperation*, BackupOutputTarget* target) override {
        target->close();
        if (failNotification) throw CEasyException(u"notification failed", false);
        ++notified;
    }

    bool isFolder() const { return !files.empty() && !files.front().name.IsEmpty(); }

    // The folder's attributes (a file item has none of its own).
    DWORD attributes = 0;
    std::vector<File> files;
    bool failNotification = false;
    int notified = 0;
};

class TestStoredItemRegistration {
public:
    TestStoredItemRegistration() {
        registerStorableItemType(kTestStoredItemType,
                                 [](BackupStorageInfo* storage, bool) { return new TestStoredItem(storage); });
    }
    ~TestStoredItemRegistration() { registerStorableItemType(kTestStoredItemType, nullptr); }
    TestStoredItemRegistration(const TestStoredItemRegistration&) = delete;
    TestStoredItemRegistration& operator=(const TestStoredItemRegistration&) = delete;
};

// What one item of a store run holds: its path, folder attributes and
// files (name, source).
struct PlannedItem {
    CString path;
    std::vector<std::pair<CString, std::shared_ptr<BackupInputSource>>> files;
    DWORD attributes = 0;
};

inline std::shared_ptr<BackupInputSource> bytesSource(const std::string& bytes) {
    return std::make_shared<MemoryInputSource>(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}

// Stores the planned items into a user's storage on the device (alice's
// unless told; a new set when there is none yet), as a backup does: each
// source registered for its item, the items kept by the storage view, then
// store().
class TestStoreRun : public StoreOperation {
public:
    TestStoreRun(std::shared_ptr<Device> device, std::vector<PlannedItem> planned, bool verify, bool compress,
                 const CString& cipher, const CString& password, const CString& user = u"alice")
        : StoreOperation(std::move(device), user, static_cast<int>(planned.size()), verify, compress, cipher, password),
          planned_(std::move(planned)) {
        for (const PlannedItem& item : planned_) names_.push_back(item.path);
        itemNames = &names_;
        waitBeforeRetry = [](DWORD) {};
    }

    void execute() override {
        try {
            openStorage(false, false);
        } catch (const CEasyException&) {
            setStorageInfo(std::make_unique<BackupStorageInfo>());
        }
        BackupStorageInfo* view = storageInfo.get();
        view->setCurrentOperation(this);
        for (size_t i = 0; i < planned_.size(); ++i) {
            setCurrentItem(static_cast<int>(i));
            auto* item = new TestStoredItem(planned_[i].path, view);
            item->attributes = planned_[i].attributes;
            for (auto& [name, source] : planned_[i].files) item->files.push_back({name, addChunk(source)});
            const auto record =
                view->getIndex() ? view->getIndex()->find(planned_[i].path) : Index::FileStorageIndex::end();
            view->backupItem(item, planned_[i].path, record, nullptr);
        }
        if (beforeStore) beforeStore();
        store();
    }

    // Runs between registering the sources and storing them.
    std::function<void()> beforeStore;

private:
    std::vector<PlannedItem> planned_;
    std::vector<CString> names_;
};

}  // namespace optest
