/*
 * Sums the bytes the stored users occupy and reads the medium's capacity. execute resets the
 * result and opens the device. scanStorage then adds each user's icon and index file sizes, loads
 * that user's storage and walks its chunks, and processChunk adds each chunk's stored size to
 * usedBytes. An abort, including one thrown because another operation is pending, leaves
 * storageBytes at -1.
 */
#include "ScanBackupSizeOperation.h"

#include <limits>
#include <vector>

#include "OperationQueue.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileChunk.h"
#include "shared/BackupErrors.h"

ScanBackupSizeOperation::ScanBackupSizeOperation(std::shared_ptr<Device> device, const CString& profile)
    : ChunkOperation(std::move(device), profile) {}

void ScanBackupSizeOperation::execute() {
    sizes = Sizes();
    if (!device->isMediaPresent() || !openDevice(device)) return;
    const ULONGLONG capacity = device->getTotalSpace();
    constexpr auto kUnlimited = static_cast<ULONGLONG>(std::numeric_limits<int64_t>::max());
    // A capacity at or above the int64 maximum cannot fit the signed field, so it is reported as
    // -1.
    sizes.capacityBytes = capacity >= kUnlimited ? -1 : static_cast<int64_t>(capacity);
    try {
        sizes.storageBytes = scanStorage();
    } catch (const CAbortedException&) {
        sizes.storageBytes = -1;
    }
    device->close(nullptr, true, false);
}

std::any ScanBackupSizeOperation::getResult() {
    return std::any(sizes);
}

void ScanBackupSizeOperation::processChunk(FileChunk* chunk, BackupItem*) {
    checkAborted();
    if (nonScanOperationPending()) throw CAbortedException();
    usedBytes += chunk->storedSize;
}

int64_t ScanBackupSizeOperation::scanStorage() {
    usedBytes = 0;
    std::vector<StoredFileEntry> users;
    if (!device->listFiles(users, StorageLocation(UsersFolder, {}))) return -1;
    for (const StoredFileEntry& user : users) {
        // profile is overwritten for each user, so openStorage and the folder locations address
        // that user.
        profile = user.name;
        if (!addFolderSizes(StorageLocation(IconsFolder, profile)) ||
            !addFolderSizes(StorageLocation(IndexFolder, profile)))
            return -1;
        openStorage(false, true);
        storageInfo->forEachItemChunks(this);
        // Releases this user's picture before the next user's storage is opened.
        setStorageInfo(nullptr);
    }
    return usedBytes;
}

bool ScanBackupSizeOperation::addFolderSizes(const StorageLocation& location) {
    std::vector<StoredFileEntry> entries;
    if (!device->listFiles(entries, location)) return false;
    for (const StoredFileEntry& entry : entries) usedBytes += static_cast<int64_t>(entry.size);
    return true;
}
