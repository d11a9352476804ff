/*
 * Decides, for each path a backup run selects, which item backs it up: the record of that path, a
 * folder record that names it, or a new item hung below the stored folder that contains it. One
 * manager keeps what the run has met: expanded paths handled, top-level roots in path order,
 * folder items held by normalized key, and records queued for erasing. build removes records,
 * their versions and the folders they leave empty. Paths under the collection key go to one
 * collection item, made on first need.
 */
#include "FileForestManager.h"

#include "FileTypeCollectionItem.h"
#include "FileVBackupItem.h"
#include "FolderBackupItem.h"
#include "VersionKey.h"
#include "backup/BackupStorageInfo.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "platform/time/FileTime.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/ItemKey.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"

namespace FileSystem {

namespace {

// The key of the file-type collection: matched without case against a path's first part, and
// looked up as the collection record's name.
constexpr char16_t kCollectionPath[] = u"///FTC/";

// Special item paths fold A-Z.
bool isFileTypeCollectionPath(const CString& path) {
    const std::vector<CString> parts = ItemKey::split(path);
    return !parts.empty() && parts.front().CompareNoCase(kCollectionPath) == 0;
}

// The record kinds isCovered loads as roots; a top-level collection record is not among them.
bool isFileSystemRecord(DWORD sign) {
    return sign == FileItemType || sign == VersionedFileItemType || sign == FolderItemType;
}

CString expanded(const CString& path) {
    return ExpandPathVariables(path);
}

// A record may name a path as it was selected: expanded, or with the
// documents or desktop token the backup list's rows keep ("%USERPROFILE%/a").
bool namesPath(const CString& name, const CString& path, const CString& storedPath) {
    return name == path || name == storedPath;
}

// The key of a folder in the run's map: a record's name may carry a token,
// a doubled or a trailing "/" that the path of an entry below it does not.
CString folderKey(const CString& name) {
    return Util::NormalizePath(expanded(name), true);
}

// The path of an entry below a stored folder, named as that folder names its
// entries (a token stays a token), so that a later scan of the folder finds
// its record.
CString entryPath(const CString& path, const CString& folderName) {
    const CString rest = ItemPath(expanded(path)).relativeTo(ItemPath(expanded(folderName)));
    if (rest.IsEmpty()) return path;
    // Example: folder "%USERPROFILE%/a" expanding to "C:/Users/u/a", and path
    // "C:/Users/u/a/b.txt": rest is "b.txt", and the result is "%USERPROFILE%/a/b.txt".
    return folderName.view().ends_with(u'/') ? folderName + rest : folderName + u"/" + rest;
}

}  // namespace

bool FileForestManager::PathLess::operator()(const CString& a, const CString& b) const {
    return Util::ComparePaths(a, b) < 0;
}

FileForestManager::FileForestManager(BackupStorageInfo* owner) : owner_(owner) {}

FileForestManager::~FileForestManager() = default;

// Tries in turn the record of the path, the record of its token form, a containing folder record
// that names the path, and last a new item; a collection path goes to addFileTypePath instead.
bool FileForestManager::addFolderRecord(const CString& selectedPath, BackupOperation* operation) {
    if (isFileTypeCollectionPath(selectedPath)) return addFileTypePath(selectedPath, operation);
    baseKey_.Empty();
    const CString path = ItemKey::lastPart(selectedPath);
    // Selected twice, or inside a folder this run has scanned already.
    if (isHandled(path)) return true;
    Index::FileStorageIndex* index = owner_->getIndex();
    const CString storedPath = Util::CollapsePathTokens(path);
    iterator record = index ? index->find(path) : Index::FileStorageIndex::end();
    // The token form is looked up only when it differs from the path, so one path is not looked up
    // twice.
    if (record.isEnd() && index && storedPath != path) record = index->find(storedPath);
    if (!record.isEnd()) return addRecord(path, record, operation);
    const iterator containing = findContainingRecord(path);
    // Stored below a folder record already.
    if (!containing.isEnd() && namesPath(containing.getName(), path, storedPath))
        return addRecord(path, containing, operation);
    return addNewPath(path, containing, operation);
}

bool FileForestManager::addRecord(const CString& selectedPath, const iterator& record, BackupOperation* operation) {
    baseKey_.Empty();
    if (isHandled(record.getName())) return true;
    std::unique_ptr<BackupItem> item(record.createItemAs<BackupItem>(owner_));
    if (!item) return false;
    item->setSelection(selectedPath);
    // update reports a change; an unchanged item is dropped here, and true is still returned.
    if (!item->update(record)) return true;
    backupItem(std::move(item), topLevelRecord(record).getName(), record, operation);
    return true;
}

void FileForestManager::backupItem(std::unique_ptr<BackupItem> item, const CString& topLevelName,
                                   const iterator& record, BackupOperation* operation) {
    // A converted old record takes a version key as its name.
    const CString path = item->path;
    // The entry count before the backup, so a failure drops exactly what this item registered.
    const size_t registered = operation->entryCount();
    try {
        // Only CEasyException is caught; any other exception leaves the entries in place and
        // reaches the caller.
        item->backup(operation, record);
    } catch (const CEasyException& error) {
        // The item is not kept: what it registered goes with it.
        operation->dropEntriesFrom(registered);
        operation->logError(path, error.GetText(true));
        return;
    }
    // Recorded after the backup: a converted old record is named by the time
    // before this run.
    if (path == topLevelName) {
        // Stored as time_t under the top-level name; the adapter's takeVersionKey reads it back as
        // the time of a converted record.
        const FILETIME time = platform::fileTimeFromTicks(operation->getCreated());
        owner_->getMetaData().setValue(topLevelName, platform::timeTFromFileTime(time));
    }
    // Expanded, because isHandled compares expanded paths and their parents.
    handled_.insert(expanded(path));
    owner_->addItem(record, std::move(item));
    addRoot(expanded(topLevelName));
}

bool FileForestManager::addNewPath(const CString& selected, const iterator& containing, BackupOperation* operation) {
    const CString path = containing.isEnd() ? selected : entryPath(selected, containing.getName());
    std::unique_ptr<BackupItem> item;
    if (Util::File::IsDirectory(path)) {
        auto folder = std::make_unique<FolderBackupItem>(path, owner_, true);
        folder->update(Index::FileStorageIndex::end());
        if (folder->isEmpty()) return false;
        item = std::move(folder);
    } else {
        auto file = std::make_unique<backup::FileVBackupItem>(path, owner_);
        file->update(Index::FileStorageIndex::end());
        item = std::move(file);
    }
    if (containing.isEnd()) {
        // With nothing stored above it, the new item is top-level and is named by its own path.
        backupItem(std::move(item), path, containing, operation);
        return true;
    }
    // Whatever fails here fails before the run holds the item's data.
    holdFolder(containing);
    // Unlike in backupItem, no exception is caught here; one that leaves this call leaves the item
    // unplaced.
    item->backup(operation, Index::FileStorageIndex::end());
    handled_.insert(expanded(path));
    addRoot(expanded(path));
    placeItem(std::move(item));
    return true;
}

// Descends from the top level. A record naming the path returns at once. A folder record above the
// path becomes the best so far, and its children are searched. Anything else moves on to the next
// sibling. Example: "C:/a" holding "C:/a/b", with path "C:/a/b/c.txt": both are descended into,
// and "C:/a/b" is returned.
FileForestManager::iterator FileForestManager::findContainingRecord(const CString& path) {
    Index::FileStorageIndex* index = owner_->getIndex();
    if (!index) return Index::FileStorageIndex::end();
    const ItemPath target(expanded(path));
    const CString storedPath = Util::CollapsePathTokens(path);
    iterator containing;
    iterator level = index->begin(index->root());
    while (!level.isEnd()) {
        const CString name = level.getName();
        if (namesPath(name, path, storedPath)) return level;
        if (level.getSign() == FolderItemType && !name.IsEmpty() && ItemPath(expanded(name)).isParentOf(target)) {
            containing = level;
            level = index->begin(level);
            continue;
        }
        ++level;
    }
    return containing;
}

// One item per folder key: a second call for the same folder returns early. The storage owns the
// item, and folderItems_ keeps a pointer to it.
void FileForestManager::holdFolder(const iterator& folderRecord) {
    const CString key = folderKey(folderRecord.getName());
    if (folderItems_.count(key)) return;
    std::unique_ptr<FolderBackupItem> folder(folderRecord.createItemAs<FolderBackupItem>(owner_));
    if (!folder) throw std::logic_error("[ FileForestManager::holdFolder ] not a folder record");
    folderItems_[key] = folder.get();
    owner_->addItem(folderRecord, std::move(folder));
}

// Each round looks up the item's parent among the held folders. A hit takes the item and ends the
// walk. A miss makes a folder for the parent, which takes the item and becomes the next round's
// item. Example: held "C:/a", item "C:/a/b/c.txt": a level "C:/a/b" takes the file, then "C:/a"
// takes the level.
void FileForestManager::placeItem(std::unique_ptr<BackupItem> item) {
    while (item) {
        // Named as the item is: a token stays a token.
        const CString parent = Util::NormalizePath(Util::GetParentFolder(item->path, true), true);
        const auto found = folderItems_.find(folderKey(parent));
        if (found != folderItems_.end()) {
            found->second->addChild(std::move(item));
            return;
        }
        if (parent.IsEmpty()) throw std::logic_error("[ FileForestManager::placeItem ] no containing folder");
        // A level between the stored folder and the new item, stored only
        // for the item below it.
        auto level = std::make_unique<FolderBackupItem>(parent, owner_, false);
        level->update(Index::FileStorageIndex::end());
        level->addChild(std::move(item));
        folderItems_[folderKey(parent)] = level.get();
        addRoot(expanded(parent));
        item = std::move(level);
    }
}

// A new path erases the roots after it in order while they lie below it, so this relies on those
// roots following their parent directly. Example: roots "C:/a/b" and "C:/a/c", added "C:/a": both
// are erased, and "C:/a" takes their place.
void FileForestManager::addRoot(const CString& path) {
    auto position = roots_.lower_bound(path);
    if (position != roots_.end() && *position == path) return;
    const ItemPath added(path);
    while (position != roots_.end() && added.isParentOf(ItemPath(*position))) position = roots_.erase(position);
    roots_.insert(position, path);
}

bool FileForestManager::isCovered(const CString& path) {
    // Loaded once, on the first call, from the index's top-level file, versioned-file and folder
    // records.
    if (!rootsLoaded_) {
        rootsLoaded_ = true;
        if (Index::FileStorageIndex* index = owner_->getIndex())
            for (iterator top = index->begin(index->root()); !top.isEnd(); ++top)
                if (isFileSystemRecord(top.getSign())) addRoot(expanded(top.getName()));
    }
    auto position = roots_.lower_bound(path);
    if (position != roots_.end() && *position == path) return true;
    // Otherwise covered when the root just before it is its parent: with roots {"C:/a"}, the path
    // "C:/a/b" gives true.
    return position != roots_.begin() && ItemPath(*std::prev(position)).isParentOf(ItemPath(path));
}

CString FileForestManager::getLocalPath(const CString& itemPath) const {
    if (baseKey_.IsEmpty()) return expanded(itemPath);
    return expanded(ItemKey::toFilePath(ItemKey::join(baseKey_, itemPath)));
}

bool FileForestManager::isHandled(const CString& path) const {
    if (handled_.empty()) return false;
    // The path and each parent up to the empty one are checked: with "C:/a" handled, "C:/a/b/c" is
    // found at its third step.
    for (CString level = expanded(path); !level.IsEmpty(); level = Util::GetParentFolder(level, true))
        if (handled_.count(level)) return true;
    return false;
}

// Climbs until the next parent is the root or the end, and returns the record just below the root;
// with no index, or for an end record, the record itself comes back.
FileForestManager::iterator FileForestManager::topLevelRecord(const iterator& record) {
    Index::FileStorageIndex* index = owner_->getIndex();
    if (!index || record.isEnd()) return record;
    const iterator root = index->root();
    iterator current = record;
    while (!(current == root)) {
        const iterator parent = index->getParent(current);
        if (parent.isEnd() || parent == root) return current;
        current = parent;
    }
    return current;
}

bool FileForestManager::build(const iterator& record, ChunkOperation* operation) {
    Index::FileStorageIndex* index = owner_->getIndex();
    // A record queued already, such as an emptied parent, is not visited twice.
    if (!index || isQueuedForErase(record)) return true;
    std::unique_ptr<BackupItem> item(record.createItemAs<BackupItem>(owner_));
    if (item) item->forEachChunk(operation, record);
    queueErase(record);
    if (backup::StorageVersionControl* control = owner_->getVersionControl()) {
        // A versioned file releases each of its versions; any other record passes its file path to
        // collectFolderRecords.
        if (record.getSign() == VersionedFileItemType)
            releaseVersions(record);
        else
            control->collectFolderRecords(expanded(ItemKey::toFilePath(record.getName())));
    }
    // Folders the deletion leaves empty go with it.
    const iterator root = index->root();
    for (iterator parent = index->getParent(record); !parent.isEnd() && !(parent == root);
         parent = index->getParent(parent)) {
        // One child not queued keeps this parent and every parent above it.
        for (iterator child = index->begin(parent); !child.isEnd(); ++child)
            if (!isQueuedForErase(child)) return true;
        queueErase(parent);
    }
    return true;
}

void FileForestManager::queueErase(const iterator& record) {
    owner_->queueErase(record);
    erased_.insert(record.getOffset());
}

void FileForestManager::releaseVersions(const iterator& record) {
    // control is used as found: build calls this only after finding version control.
    backup::StorageVersionControl* control = owner_->getVersionControl();
    const CString localPath = versionPath(record);
    for (iterator child = owner_->getIndex()->begin(record); !child.isEnd(); ++child)
        if (child.getSign() == FileItemType)
            control->releaseVersion(localPath, platform::fileTimeFromTicks(backup::versionTime(child.getName())));
}

// The path under which the versions of a "filV" record are registered.
CString FileForestManager::versionPath(const iterator& record) {
    if (topLevelRecord(record).getSign() != FileTypeCollectionType) return expanded(record.getName());
    Index::FileStorageIndex& index = *owner_->getIndex();
    CString group;
    // The nearest file-type ancestor names the group; with none, the group stays empty and the key
    // joins only the record's name.
    for (iterator parent = index.getParent(record); !parent.isEnd(); parent = index.getParent(parent)) {
        if (parent.getSign() == FileTypeItemType) {
            group = parent.getName();
            break;
        }
    }
    return expanded(ItemKey::toFilePath(ItemKey::join(kCollectionPath, ItemKey::join(group, record.getName()))));
}

bool FileForestManager::addFileTypePath(const CString& path, BackupOperation* operation) {
    const CString last = ItemKey::lastPart(path);
    // "*" backs up the whole collection, and only when the collection item exists already;
    // otherwise false is returned.
    if (last == u"*") {
        if (!collection_) return false;
        collection_->backup(operation, collectionRecord_);
        return true;
    }
    // A file inside a path the file tree already covers is backed up through that tree, not
    // through the collection.
    if (isCovered(expanded(last))) return addFolderRecord(last, operation);
    return getFileTypeCollection()->addFile(last, operation);
}

FileTypeCollectionItem* FileForestManager::getFileTypeCollection() {
    // Made once: the storage owns the item, and collection_ keeps a pointer to it. It takes its
    // selection from the current user's file-type list and updates against the collection record,
    // or against the end when there is no index.
    if (collection_) return collection_;
    std::unique_ptr<FileTypeCollectionItem> item(createFileTypeCollectionItem(owner_));
    item->takeFilesFromForest();
    item->setSelection(settings::get<CString>(settings::keys::FileTypeList, settings::kCurrentUserProfile));
    Index::FileStorageIndex* index = owner_->getIndex();
    collectionRecord_ = index ? index->find(kCollectionPath) : Index::FileStorageIndex::end();
    item->update(collectionRecord_);
    collection_ = item.get();
    owner_->addItem(collectionRecord_, std::move(item));
    return collection_;
}

}  // namespace FileSystem
