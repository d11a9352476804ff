#pragma once
// The data of a file a backup run stores, as its store entry reads them. A
// run keeps an entry for every file it stores until the medium is verified,
// so the source holds no more than a reference to its item's path (the item
// outlives the run's store) and the size the scan read: the file is opened
// (LockFiles::VSSFileSource, in place or through a snapshot) when it is read
// and let go again when the entry is settled (close).
#include <memory>

#include "backup/BackupInputSource.h"
#include "lockfiles/VSSFileSource.h"

class FileItemSource : public BackupInputSource {
public:
    FileItemSource(const CString& path, uint64_t scannedSize);

    // The scan's size until the file is open, then the open copy's.
    uint64_t getSize() override;
    void setScannedSize(uint64_t size) { scannedSize_ = size; }
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
    CString getName() override { return path_; }
    void close() override { open_.reset(); }

private:
    LockFiles::VSSFileSource& open();

    const CString& path_;
    uint64_t scannedSize_;
    std::unique_ptr<LockFiles::VSSFileSource> open_;
};
