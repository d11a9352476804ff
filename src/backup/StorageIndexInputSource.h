#pragma once
// The raw bytes of a storage index file, for copying the index as a whole.
#include "BackupInputSource.h"
#include "FileStorageIndex.h"

class StorageIndexInputSource : public BackupInputSource {
public:
    // With `owns` the index is deleted with the source.
    StorageIndexInputSource(Index::FileStorageIndex* index, bool owns) : index_(index), owns_(owns) {}
    ~StorageIndexInputSource() override;
    StorageIndexInputSource(const StorageIndexInputSource&) = delete;
    StorageIndexInputSource& operator=(const StorageIndexInputSource&) = delete;

    uint64_t getSize() override { return index_->getFileSize(); }
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
    CString getName() override { return u"index"; }

private:
    Index::FileStorageIndex* index_;
    bool owns_;
};
