#pragma once
// Test doubles of the item classes that other areas register with the item
// factory, and a scope that registers them.
#include <vector>

#include "backup/BackupItem.h"
#include "backup/FileChunk.h"
#include "backup/StorableItemFactory.h"

// A file item: a size and its chunk chain.
class TestFileBackupItem : public BackupItem {
public:
    using BackupItem::BackupItem;
    ~TestFileBackupItem() override { delete chunk; }

    DWORD getType() const override { return FileItemType; }
    void backup(BackupOperation*, iterator) override {}
    void restore(RestoreOperation*, iterator) override {}
    void forEachChunk(ChunkOperation*, iterator) override {}
    bool update(iterator) override { return false; }
    HICON getIcon() override { return nullptr; }
    void serialize(Serializer* serializer) override {
        serializer->ioInt64(size);
        serializeChunkChain(*serializer, chunk);
    }
    using BackupItem::serialize;

    int64_t size = 0;
    FileChunk* chunk = nullptr;
};

// A folder record: named by its full path, holding records of longer paths.
class TestFolderBackupItem : public TestFileBackupItem {
public:
    using TestFileBackupItem::TestFileBackupItem;
    DWORD getType() const override { return FolderItemType; }
};

// The two mail items that share the code "olex".
class TestMailBackupItem : public TestFileBackupItem {
public:
    TestMailBackupItem(BackupStorageInfo* storage, int version) : TestFileBackupItem(storage), version(version) {}
    DWORD getType() const override { return OutlookExpressItemType; }
    int version;
};

class TestItemRegistration {
public:
    TestItemRegistration() {
        registerStorableItemType(FileItemType, [](BackupStorageInfo* s, bool) { return new TestFileBackupItem(s); });
        registerStorableItemType(FolderItemType,
                                 [](BackupStorageInfo* s, bool) { return new TestFolderBackupItem(s); });
        registerStorableItemType(OutlookExpressItemType, [](BackupStorageInfo* s, bool parentIsRoot) {
            return new TestMailBackupItem(s, parentIsRoot ? 1 : 0);
        });
    }
    ~TestItemRegistration() {
        for (const DWORD type : {FileItemType, FolderItemType, OutlookExpressItemType})
            registerStorableItemType(type, nullptr);
    }
    TestItemRegistration(const TestItemRegistration&) = delete;
    TestItemRegistration& operator=(const TestItemRegistration&) = delete;
};

inline FileChunk* makeChunk(const char16_t* fileName, int64_t size, FileChunk* next = nullptr) {
    auto* chunk = new FileChunk;
    chunk->location.mediumLabel = u"M";
    chunk->location.fileName = fileName;
    chunk->md5Hash = u"5D";
    chunk->checksum = u"C3";
    chunk->storedSize = size;
    chunk->compressed = true;
    chunk->cipher = u"AES";
    chunk->next = next;
    return chunk;
}
