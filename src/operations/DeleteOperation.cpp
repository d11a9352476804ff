/*
 * Deletes chosen items under the storage lock. Chunk files of the deleted items are gathered into
 * filesByLabel through processChunk. After the index has been saved, execute removes those files,
 * and when no item is left it also removes the storage's icons and index. A failed save leaves
 * every chunk file in place.
 */
#include "DeleteOperation.h"

#include "backup/BackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "xml/LangDictionary.h"

DeleteOperation::DeleteOperation(std::shared_ptr<Device> device, const CString& profile, std::vector<CString> items)
    : ChunkOperation(std::move(device), profile), items(std::move(items)) {}

void DeleteOperation::processChunk(FileChunk* chunk, BackupItem* item) {
    // Follows the whole chain through next and skips parts without a stored file; the multimap
    // keeps several files under one label.
    for (const FileChunk* part = chunk; part; part = part->next) {
        if (!part->hasStoredFile()) continue;
        filesByLabel.emplace(part->location.mediumLabel, StoredFile{part->location.fileName, item->path});
    }
}

void DeleteOperation::execute() {
    const StorageLockScope lockScope(*this);
    // Only a delete mode of 2 goes on; any other mode shows a message without opening the storage.
    if (device->getDeleteMode() != 2) {
        showMessage(u"MsgDeleteReadOnly", true);
        return;
    }
    openStorage(false, false);
    bool deleted = false;
    // deleteItem runs for every path even after one succeeds; deleted is true when at least one
    // did.
    for (const CString& path : items) deleted = storageInfo->deleteItem(path, this) || deleted;
    if (!deleted) {
        device->close(nullptr, true, false);
        return;
    }
    const bool empty = !storageInfo->hasItems();
    if (!saveIndex()) {
        // The chunk files stay with the records that still name them.
        showMessage(u"CantStoreIndex", true);
        device->close(nullptr, true, false);
        return;
    }
    removeChunkFiles();
    if (empty) removeEmptyStorage();
    device->close(nullptr, true, false);
}

bool DeleteOperation::saveIndex() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The device is reopened before each attempt, so at most two saves are tried.
        openDevice(device);
        if (saveStorageInfo()) return true;
    }
    return false;
}

void DeleteOperation::removeChunkFiles() {
    openDevice(device);
    const ULONGLONG count = filesByLabel.size();
    notifyStatus(CLangDictionary::Translate(u"MsgRemovingFiles"));
    // With 3 files the progress goes 0/3, then 1/3, 2/3 and 3/3.
    notifyProgress(u"%TOTAL%", 0, count);
    const CString removing = CLangDictionary::Translate(u"MsgRemovingItem");
    const StorageLocation filesFolder(FilesFolder, profile);
    ULONGLONG done = 0;
    for (const auto& [label, file] : filesByLabel) {
        device->deleteFile(file.fileName, filesFolder);
        notifyStatus(removing, file.itemPath);
        notifyProgress(u"%TOTAL%", ++done, count);
    }
    filesByLabel.clear();
}

void DeleteOperation::removeEmptyStorage() {
    // The view holds the index file open.
    setStorageInfo(nullptr);
    removeItems(StorageLocation(IconsFolder, profile));
    removeItems(StorageLocation(IndexFolder, profile));
}
