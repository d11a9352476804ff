/*
 * Gathers files handed over one at a time into a tree of folder items. Each folder has one entry
 * in folders_, found by its expanded path through folderIndex_, and reuses its stored folder
 * record when the index has one. closeFolder then drops an empty new folder or moves it into its
 * parent's item, and collectRoots closes every entry and keeps the top-level folders in roots_.
 * storeToIndex writes those roots below the tree's record, while restore and forEachChunk first
 * read the roots back from that record's children.
 */
#include "FileTreeBackupItem.h"

#include "FileVBackupItem.h"
#include "FolderBackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "shared/Paths.h"

namespace {

// Without storage there is no index, and each caller then skips all record lookups.
Index::FileStorageIndex* indexOf(BackupStorageInfo* storage) {
    return storage ? storage->getIndex() : nullptr;
}

// Two positions match when their end flags agree and their offsets are equal.
bool samePosition(const Index::FileStorageIndex::iterator& a, const Index::FileStorageIndex::iterator& b) {
    return a.isEnd() == b.isEnd() && a.getOffset() == b.getOffset();
}

}  // namespace

FileTreeBackupItem::~FileTreeBackupItem() = default;

// Returns false only when a stored item found for the file fails to update; any other file joins
// its folder, and bit 1 of changed_ is set.
bool FileTreeBackupItem::addFile(const CString& filePath) {
    const CString path = ExpandPathVariables(filePath);
    const unsigned folder = getFolderIndex(Util::GetParentFolder(path, true));
    const iterator folderRecord = folders_[folder].record;
    FolderBackupItem* parent = folders_[folder].item;
    Index::FileStorageIndex* index = indexOf(storage);
    if (index && !folderRecord.isEnd()) {
        const iterator found = index->findFrom(index->getIterator(folderRecord), path);
        // A record of this name that is a folder, or no item at all, is not
        // this file's.
        std::unique_ptr<BackupItem> item;
        if (!found.isEnd() && found.getSign() != FolderItemType) item.reset(found.createItemAs<BackupItem>(storage));
        if (item) {
            if (!item->update(found)) return false;
            parent->addChild(std::move(item), found);
            changed_ |= 1;
            return true;
        }
    }
    // No usable stored record: a new versioned-file item, updated against no record, which the
    // parent later inserts.
    auto file = std::make_unique<backup::FileVBackupItem>(path, storage);
    file->update(Index::FileStorageIndex::end());
    parent->addChild(std::move(file));
    changed_ |= 1;
    return true;
}

// Known folders come from folderIndex_. Any other folder gets a new entry, with its stored record
// when one is found and can build a folder item, else with no record.
unsigned FileTreeBackupItem::getFolderIndex(const CString& folderPath) {
    const auto known = folderIndex_.find(folderPath);
    if (known != folderIndex_.end()) return known->second;
    iterator record = findStoredFolder(folderPath);
    std::unique_ptr<FolderBackupItem> folder;
    if (!record.isEnd()) folder.reset(record.createItemAs<FolderBackupItem>(storage));
    if (!folder) {
        record = Index::FileStorageIndex::end();
        // Reads only the folder's attributes and icon: the tree holds just
        // the files handed to it.
        folder = std::make_unique<FolderBackupItem>(folderPath, storage, false);
        folder->update(Index::FileStorageIndex::end());
    }
    return addFolder(record, std::move(folder));
}

FileTreeBackupItem::iterator FileTreeBackupItem::findStoredFolder(const CString& folderPath) {
    Index::FileStorageIndex* index = indexOf(storage);
    // ownRecord_ is set in storeToIndex, so until then no stored folder is ever looked up.
    if (!index || ownRecord_.isEnd()) return Index::FileStorageIndex::end();
    // Files arrive folder by folder: the folder found last usually holds
    // the next one.
    iterator found;
    // The search starts from the cached folder and, on a miss, falls back to the whole tree's
    // record.
    if (!cachedRecord_.isEnd()) found = index->findFrom(index->getIterator(cachedRecord_), folderPath);
    if (found.isEnd()) found = index->findFrom(index->getIterator(ownRecord_), folderPath);
    // A record of another kind under the folder's name is not the folder's.
    if (found.isEnd() || found.getSign() != FolderItemType) return Index::FileStorageIndex::end();
    cachedRecord_ = found;
    return found;
}

// The entry's index is its position at the end of folders_. item keeps a plain pointer because
// owned is moved away when the folder joins its parent or becomes a root.
unsigned FileTreeBackupItem::addFolder(const iterator& record, std::unique_ptr<FolderBackupItem> folder) {
    const unsigned index = static_cast<unsigned>(folders_.size());
    folderIndex_[ExpandPathVariables(folder->path)] = index;
    FolderBackupItem* item = folder.get();
    folders_.push_back({record, item, std::move(folder)});
    return index;
}

// Unknown or already dropped folders are ignored. An empty folder that is still owned is dropped,
// along with its index entry. Every other folder is attached to its parent.
void FileTreeBackupItem::closeFolder(const CString& folderPath) {
    const auto known = folderIndex_.find(folderPath);
    if (known == folderIndex_.end()) return;
    const unsigned index = known->second;
    if (!folders_[index].item) return;
    if (folders_[index].item->isEmpty() && folders_[index].owned) {
        // Nothing of this folder is stored: no empty folder record.
        folders_[index].owned.reset();
        folders_[index].item = nullptr;
        folderIndex_.erase(known);
    } else {
        attachToParent(index);
    }
    Index::FileStorageIndex* stored = indexOf(storage);
    // When the cached record is this closed folder's, the cache moves up to the parent record,
    // where the next folder's search then starts.
    if (stored && !cachedRecord_.isEnd() && samePosition(folders_[index].record, cachedRecord_))
        cachedRecord_ = stored->getParent(stored->getIterator(cachedRecord_));
}

void FileTreeBackupItem::attachToParent(unsigned index) {
    const CString path = ExpandPathVariables(folders_[index].item->path);
    // Already attached, or already handed on: nothing to move. A top-level folder has no parent
    // and stays owned until collectRoots.
    if (attached_.count(path) || !folders_[index].owned) return;
    const CString parentPath = Util::GetParentFolder(path, true);
    if (parentPath.IsEmpty()) return;
    // May add an entry, which moves the others.
    const unsigned parent = getFolderIndex(parentPath);
    // The reference is taken only after getFolderIndex has run, because that call may reallocate
    // folders_.
    Folder& folder = folders_[index];
    folders_[parent].item->addChild(std::move(folder.owned), folder.record);
    attached_.insert(path);
}

void FileTreeBackupItem::collectRoots() {
    // Closing a folder may add its parent's entry at the end.
    for (size_t i = 0; i < folders_.size(); ++i) {
        if (!folders_[i].item) continue;
        const CString path = ExpandPathVariables(folders_[i].item->path);
        closeFolder(path);
        // The reference is taken again, since closeFolder may have grown folders_.
        Folder& folder = folders_[i];
        if (folder.item && folder.owned && !folder.item->isEmpty() && Util::GetParentFolder(path, true).IsEmpty())
            roots_.push_back({folder.record, std::move(folder.owned)});
    }
    // Only roots_ survives, so a later addFile starts with no folder entries.
    folders_.clear();
    folderIndex_.clear();
    attached_.clear();
}

void FileTreeBackupItem::forEachRoot(const std::function<void(FolderBackupItem&, const iterator&)>& action) {
    for (Root& root : roots_) action(*root.item, root.record);
}

void FileTreeBackupItem::loadRoots(iterator record) {
    Index::FileStorageIndex* index = indexOf(storage);
    if (!index || record.isEnd()) return;
    // Child records that cannot build a folder item are skipped.
    for (iterator child = index->begin(record); !child.isEnd(); ++child) {
        std::unique_ptr<FolderBackupItem> folder(child.createItemAs<FolderBackupItem>(storage));
        if (folder) roots_.push_back({child, std::move(folder)});
    }
}

void FileTreeBackupItem::restore(RestoreOperation* operation, iterator record) {
    loadRoots(record);
    for (Root& root : roots_) root.item->restore(operation, root.record);
}

void FileTreeBackupItem::forEachChunk(ChunkOperation* operation, iterator record) {
    loadRoots(record);
    for (Root& root : roots_) root.item->forEachChunk(operation, root.record);
}

// Roots whose record is at end are inserted under the tree's record; the others are updated in
// place. Each root then writes its own children under the record it received. The new records are
// kept, along with ownRecord_, only when the storage writes its own index.
void FileTreeBackupItem::storeToIndex(iterator record) {
    Index::FileStorageIndex* index = indexOf(storage);
    if (!index) return;
    const bool own = storage->writesOwnIndex();
    const iterator self = index->getIterator(record);
    if (own) ownRecord_ = self;
    for (Root& root : roots_) {
        // A folder whose files all failed to store leaves no record.
        if (!root.item->isStored()) continue;
        const iterator written = root.record.isEnd() ? index->insert(self, root.item.get())
                                                     : index->update(index->getIterator(root.record), root.item.get());
        root.item->storeToIndex(written);
        if (own) root.record = written;
    }
}
