/*
 * Registers, for each record sign of the file area, a maker that builds that sign's item for a
 * storage view, and hooks the file area's forest, collection item, group captions and snapshot
 * reset into the shared backup code. The bool each record maker receives is ignored, so every
 * maker builds an empty item whose content comes from the record it is later given.
 */
#include "FileSystemItems.h"

#include "FileBackupItemAdapter.h"
#include "FileForestManager.h"
#include "FileTypeBackupItem.h"
#include "FileTypeCatalogue.h"
#include "FileTypeCollBackupItem.h"
#include "FileVBackupItem.h"
#include "FolderBackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/StorableItemFactory.h"
#include "lockfiles/VSSWrapperInterface.h"
#include "operations/BackupOperation.h"
#include "shared/ItemCaptions.h"

void registerFileSystemItems() {
    registerStorableItemType(FileItemType,
                             [](BackupStorageInfo* owner, bool) { return new backup::FileBackupItemAdapter(owner); });
    registerStorableItemType(VersionedFileItemType,
                             [](BackupStorageInfo* owner, bool) { return new backup::FileVBackupItem(owner); });
    registerStorableItemType(FolderItemType,
                             [](BackupStorageInfo* owner, bool) { return new FolderBackupItem(owner); });
    registerStorableItemType(FileTypeItemType,
                             [](BackupStorageInfo* owner, bool) { return new FileTypeBackupItem(owner); });
    registerStorableItemType(FileTypeCollectionType,
                             [](BackupStorageInfo* owner, bool) { return new FileTypeCollBackupItem(owner); });
    // A selection path under "///FTC/" gets a collection item built from that path, not one read
    // from a stored record.
    registerPathItemMaker(u"///FTC/", [](const CString& path, BackupStorageInfo* owner) {
        return new FileTypeCollBackupItem(path, owner);
    });
    setFileTypeCollectionMaker([](BackupStorageInfo* owner) { return new FileTypeCollBackupItem(owner); });
    setFileTypeGroupCaptionHook(GetFileTypeGroupCaption);
    // Each call builds a new forest for the given storage view, handed to the caller as a
    // unique_ptr.
    setFileForestFactory(
        [](BackupStorageInfo* owner) { return std::make_unique<FileSystem::FileForestManager>(owner); });
    setSnapshotReset(VSSWrapperInterface::ResetForBackup);
}
