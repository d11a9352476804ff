#include "FileSystemItems.h"

#include "FileBackupItemAdapter.h"
#include "FileForestManager.h"
#include "FileVBackupItem.h"
#include "FolderBackupItem.h"
#include "backup/StorableItemFactory.h"
#include "lockfiles/VSSWrapperInterface.h"
#include "operations/BackupOperation.h"

void registerFileSystemItems() {
    registerStorableItemType(FileItemType,
                             [](BackupStorageInfo* owner, bool) { return new backup::FileBackupItemAdapter(owner); });
    registerStorableItemType(VersionedFileItemType,
                             [](BackupStorageInfo* owner, bool) { return new backup::FileVBackupItem(owner); });
    registerStorableItemType(FolderItemType,
                             [](BackupStorageInfo* owner, bool) { return new FolderBackupItem(owner); });
    setFileForestFactory(
        [](BackupStorageInfo* owner) { return std::make_unique<FileSystem::FileForestManager>(owner); });
    setSnapshotReset(VSSWrapperInterface::ResetForBackup);
}
