#pragma once
// How many bytes the storage's users occupy on the device and how large its
// medium is, for the settings page that lists the users. Runs in the
// background and gives way: any other operation queued meanwhile ends the
// scan without a result.
#include <cstdint>

#include "ChunkOperation.h"
#include "OperationType.h"

class ScanBackupSizeOperation : public ChunkOperation {
public:
    struct Sizes {
        // -1: could not be measured.
        int64_t storageBytes = -1;
        // -1: could not be measured, or the device has no limit.
        int64_t capacityBytes = -1;
    };

    ScanBackupSizeOperation(std::shared_ptr<Device> device, const CString& profile);

    void execute() override;
    int getOperationType() override { return OperationBackupSizeScan; }
    // An any holding a copy of the Sizes.
    std::any getResult() override;
    void processChunk(FileChunk* chunk, BackupItem* item) override;

private:
    // -1 when a folder could not be listed.
    int64_t scanStorage();
    bool addFolderSizes(const StorageLocation& location);

    int64_t usedBytes = 0;
    Sizes sizes;
};
