/*
 * Keeps one storage's view of its index: the meta record, the password check, the version control,
 * the items touched by the current operation and the records queued for erasure. writeIndex writes
 * all of these back. Process-wide hooks, guarded by one shared mutex, supply the file forest,
 * which handles file-system records, and the makers that create items for special prefixes.
 * Reading an existing index puts up with damaged records by collecting their names in
 * damagedRecords_ instead of failing. Backup, restore and delete each turn a path into its record
 * key, then either hand the record to the forest or create the item and keep it in items_.
 */
#include "BackupStorageInfo.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "DamagedIndexError.h"
#include "IconStorage.h"
#include "ProgressInfo.h"
#include "platform/time/CTime.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/ItemKey.h"
#include "shared/ItemPath.h"
#include "shared/TimeUtils.h"

namespace {

// One registry for the whole process: readers take a shared lock, setters take a unique one.
struct Hooks {
    std::shared_mutex lock;
    FileForestFactory forestFactory;
    std::map<CString, PathItemMaker> itemMakers;
};

// A function-local static, built on its first call.
Hooks& hooks() {
    static Hooks instance;
    return instance;
}

// Returns a copy of the maker, so that the caller runs it after the lock is released; a prefix
// with no maker throws.
PathItemMaker itemMakerFor(const CString& prefix) {
    std::shared_lock lock(hooks().lock);
    const auto found = hooks().itemMakers.find(prefix);
    if (found == hooks().itemMakers.end())
        throw std::runtime_error("[ BackupStorageInfo::backupPath ] no item class for " + prefix.toUtf8());
    return found->second;
}

// The record signs that the file forest handles instead of an item class.
bool isFileSystemRecord(DWORD sign) {
    return sign == FolderItemType || sign == FileItemType || sign == VersionedFileItemType;
}

// Resets the override index however writeIndex ends.
struct OverrideScope {
    Index::FileStorageIndex*& slot;
    ~OverrideScope() { slot = nullptr; }
};

}  // namespace

void setFileForestFactory(FileForestFactory factory) {
    std::unique_lock lock(hooks().lock);
    hooks().forestFactory = std::move(factory);
}

// The factory is copied under the lock and called outside it; with none installed, the storage has
// no forest and getForest throws.
std::unique_ptr<FileForestManager> createFileForest(BackupStorageInfo* storage) {
    FileForestFactory factory;
    {
        std::shared_lock lock(hooks().lock);
        factory = hooks().forestFactory;
    }
    return factory ? factory(storage) : nullptr;
}

void registerPathItemMaker(const CString& prefix, PathItemMaker maker) {
    std::unique_lock lock(hooks().lock);
    // An empty maker unregisters the prefix.
    if (maker)
        hooks().itemMakers[prefix] = std::move(maker);
    else
        hooks().itemMakers.erase(prefix);
}

// A plain path is its own key, while a special path is keyed by its prefix alone, so "///O/Inbox"
// is keyed by "///O/".
CString recordKey(const CString& path) {
    return BackupItem::HasNoPrefix(path) ? path : BackupItem::GetPrefix(path);
}

// A new storage starts a new backup set through init and an empty version control.
BackupStorageInfo::BackupStorageInfo()
    : forest_(createFileForest(this)), versionControl_(std::make_unique<backup::StorageVersionControl>(this)) {
    metaData_.init();
}

// Opens an existing index: damaged records are collected rather than thrown, and meta data that is
// missing or damaged falls back to a new set.
BackupStorageInfo::BackupStorageInfo(std::unique_ptr<Index::FileStorageIndex> index)
    : ownIndex_(std::move(index)), forest_(createFileForest(this)) {
    // A record whose header is damaged is not found below; it is named here.
    damagedRecords_ = ownIndex_->damagedOwnRecords();
    const iterator metaRecord = ownIndex_->find(BackupMetaData::kRecordName);
    std::unique_ptr<BackupMetaData> stored(readOwnRecord<BackupMetaData>(metaRecord, BackupMetaData::kRecordName));
    if (stored)
        metaData_ = *stored;
    else
        metaData_.init();
    // With a meta record, the control is found among its children; without one, a meta record with
    // a damaged header may still have a readable control below it.
    if (!metaRecord.isEnd())
        readVersionControl(metaRecord);
    else
        checkControlOfDamagedMeta();
    // A storage without meta data, or with a damaged control record, starts
    // an empty control, as a new storage does.
    if (!versionControl_) versionControl_ = std::make_unique<backup::StorageVersionControl>(this);
}

// Damage on the way to the control record, or within it, names the control and leaves
// versionControl_ empty, so the constructor then makes a fresh control.
void BackupStorageInfo::readVersionControl(const iterator& metaRecord) {
    const CString key = getVersionControlKey();
    iterator svcRecord;
    try {
        svcRecord = ownIndex_->findFrom(metaRecord, key);
        if (svcRecord.isEnd()) return;
        // Nothing walks on from it: a damaged link of its own would go unseen.
        ownIndex_->checkWhole(svcRecord);
    } catch (const Index::DamagedIndexError&) {
        damagedRecords_.push_back(key);
        return;
    }
    // A control record that reads as damaged gives null here and is named by readOwnRecord, and
    // the same fallback follows.
    versionControl_.reset(readOwnRecord<backup::StorageVersionControl>(svcRecord, key));
    if (versionControl_) versionControl_->setIndexIterator(svcRecord);
}

// Does nothing unless the meta record was named as damaged. The control counts as intact only when
// its whole record checks and a StorageVersionControl item is made from it; every other outcome
// names the control as damaged as well.
void BackupStorageInfo::checkControlOfDamagedMeta() {
    const CString meta = BackupMetaData::kRecordName;
    if (std::find(damagedRecords_.begin(), damagedRecords_.end(), meta) == damagedRecords_.end()) return;
    const iterator control = ownIndex_->firstChildOfDamaged(meta);
    try {
        if (!control.isEnd()) {
            ownIndex_->checkWhole(control);
            if (std::unique_ptr<backup::StorageVersionControl>(
                    control.createItemAs<backup::StorageVersionControl>(this)))
                return;
        }
    } catch (const Index::DamagedIndexError&) {
    }
    damagedRecords_.push_back(getVersionControlKey());
}

// Makes the typed item from a record; index damage gives null instead, and the record's name is
// added to damagedRecords_.
template <class T>
T* BackupStorageInfo::readOwnRecord(const iterator& record, const CString& name) {
    try {
        return record.createItemAs<T>(this);
    } catch (const Index::DamagedIndexError&) {
        damagedRecords_.push_back(name);
        return nullptr;
    }
}

// Walks the control's subtree depth-first with an explicit stack, reading every record, and
// descends only into records that read as items.
void BackupStorageInfo::checkVersionRecords() {
    const iterator control = versionControl_->getIterator();
    if (!ownIndex_ || control.isEnd()) return;
    // A folder's record is named by its path below the control's.
    const CString place = getVersionControlKey() + u"|";
    try {
        std::vector<iterator> folders{control};
        while (!folders.empty()) {
            const iterator folder = folders.back();
            folders.pop_back();
            for (iterator child = ownIndex_->begin(folder); !child.isEnd(); ++child)
                if (std::unique_ptr<StorableItem>(readOwnRecord<StorableItem>(child, place + child.getName())))
                    folders.push_back(child);
        }
    } catch (const Index::DamagedIndexError&) {
        // A link that fails costs the records behind it: the control is named.
        damagedRecords_.push_back(getVersionControlKey());
    }
}

// Releases members in a fixed order: items first, then the forest and the version control, and the
// own index last, because items hold iterators into it.
BackupStorageInfo::~BackupStorageInfo() {
    items_.clear();
    forest_.reset();
    versionControl_.reset();
    ownIndex_.reset();
}

FileForestManager& BackupStorageInfo::getForest() {
    if (!forest_) throw std::runtime_error("[ BackupStorageInfo ] no file forest installed");
    return *forest_;
}

// With no index, or when the password record gives no item, any password is accepted.
bool BackupStorageInfo::acceptsPassword(const CString& password) {
    Index::FileStorageIndex* index = getIndex();
    if (!index) return true;
    const std::unique_ptr<PasswordCheckItem> check(
        index->find(settings::kPasswordRecordName).createItemAs<PasswordCheckItem>(this));
    return !check || check->IsValidPassword(password);
}

// Two storages are the same when their meta data carry the same set GUID; a null storage never
// matches.
bool BackupStorageInfo::isSameStorage(const BackupStorageInfo* other) const {
    return other && other->metaData_.setGuid == metaData_.setGuid;
}

// An incomplete set is always outdated. A complete one is outdated only when it belongs to the
// profile's last set and a later index of that set was written; with last index 6, index 5 is
// outdated, while a storage of another set is not.
bool BackupStorageInfo::isOutdated() const {
    if (metaData_.incomplete) return true;
    const int lastSet = settings::get<int>(settings::keys::LastBackupSetId, settings::kCurrentUserProfile);
    if (lastSet != static_cast<int>(metaData_.setId)) return false;
    const int lastIndex = settings::get<int>(settings::keys::LastIndexId, settings::kCurrentUserProfile);
    return static_cast<int>(metaData_.indexId) < lastIndex;
}

// True at the first root child that is not queued for erasure and reads as a BackupItem; queued
// records are matched by offset.
bool BackupStorageInfo::hasItems() const {
    if (!ownIndex_) return false;
    for (iterator child = ownIndex_->begin(ownIndex_->root()); !child.isEnd(); ++child) {
        const bool erased = std::any_of(eraseQueue_.begin(), eraseQueue_.end(), [&](const iterator& record) {
            return record.getOffset() == child.getOffset();
        });
        if (erased) continue;
        std::unique_ptr<BackupItem> item(child.createItemAs<BackupItem>(const_cast<BackupStorageInfo*>(this)));
        if (item) return true;
    }
    return false;
}

void BackupStorageInfo::addIconKey(const CString& key) {
    // Only texts that IconStorage recognises as keys are kept.
    if (IconStorage::isKey(key)) iconKeys_.insert(key);
}

void BackupStorageInfo::getIconKeys(std::vector<CString>& keys) const {
    keys.assign(iconKeys_.begin(), iconKeys_.end());
}

FILETIME BackupStorageInfo::getMetaValue(const CString& path) {
    // The path is looked up by its record key, and the stored seconds, 0 for a key never stored,
    // become a FILETIME.
    return toFileTime(CTime(static_cast<time_t>(metaData_.getValue(recordKey(path)))));
}

void BackupStorageInfo::prepareItems(BackupOperation* operation) {
    for (ItemEntry& entry : items_) entry.item->prepareBackup(operation);
}

// Dispatch order: a "||///FTC/|*" selection goes straight to the forest, and a key already in the
// index is handled as a stored item. After that, plain paths and "///FT/" go to the forest,
// "///WAB/" is refused, and every other prefix gets a new item from its registered maker.
bool BackupStorageInfo::backupPath(const CString& path, BackupOperation* operation) {
    if (path.view().starts_with(u"||///FTC/|*")) return getForest().addFolderRecord(path, operation);
    const CString key = recordKey(path);
    if (ownIndex_) {
        const iterator record = ownIndex_->find(key);
        if (!record.isEnd()) return backupStoredItem(path, key, record, operation);
    }
    if (BackupItem::HasNoPrefix(path)) return getForest().addFolderRecord(path, operation);
    if (key == u"///WAB/") return false;
    if (key == u"///FT/") return getForest().addFolderRecord(path, operation);
    std::unique_ptr<BackupItem> item(itemMakerFor(key)(path, this));
    // Only an "///O/" item is given the full path as its selection.
    if (key == u"///O/") item->setSelection(path);
    // A new item updates against no record, and what update returns is not used.
    item->update(Index::FileStorageIndex::end());
    backupItem(item.release(), key, Index::FileStorageIndex::end(), operation);
    return true;
}

// File-system records go to the forest. Any other record becomes its item, which is backed up only
// when update returns true, though the path counts as handled either way.
bool BackupStorageInfo::backupStoredItem(const CString& path, const CString& key, const iterator& record,
                                         BackupOperation* operation) {
    if (isFileSystemRecord(record.getSign())) return getForest().addRecord(path, record, operation);
    std::unique_ptr<BackupItem> item(record.createItemAs<BackupItem>(this));
    // A record that does not read as a BackupItem fails the path.
    if (!item) return false;
    item->setSelection(path);
    if (item->update(record)) backupItem(item.release(), key, record, operation);
    return true;
}

// Takes ownership at once, so the item is freed when no operation runs or when backup throws.
// Before the item backs up, its key's time is set to the current operation's creation time, in
// seconds.
void BackupStorageInfo::backupItem(BackupItem* item, const CString& key, const iterator& record,
                                   BackupOperation* operation) {
    std::unique_ptr<BackupItem> owned(item);
    if (!currentOperation_)
        throw std::logic_error("[ BackupStorageInfo::backupItem ] no backup operation runs on this view");
    const ULONGLONG created = currentOperation_->getCreated();
    // The 64-bit creation value splits into low and high words: 0x100000002 gives low 2 and high
    // 1.
    const FILETIME stamp{static_cast<DWORD>(created), static_cast<DWORD>(created >> 32)};
    metaData_.setValue(key, toCTime(stamp).GetTime());
    owned->backup(operation, record);
    items_.push_back({record, std::move(owned)});
}

// The item is put into items_ before it restores, so the view owns it even when restore throws.
bool BackupStorageInfo::restoreItem(const CString& path, RestoreOperation* operation) {
    if (!ownIndex_) return false;
    const iterator record = ownIndex_->find(recordKey(path));
    if (record.isEnd()) return false;
    std::unique_ptr<BackupItem> item(record.createItemAs<BackupItem>(this));
    if (!item) return false;
    item->setSelection(path);
    BackupItem* restored = item.get();
    items_.push_back({record, std::move(item)});
    restored->restore(operation, record);
    return true;
}

bool BackupStorageInfo::deleteItem(const CString& path, ChunkOperation* operation) {
    if (!ownIndex_) return false;
    const iterator record = ownIndex_->find(recordKey(path));
    if (record.isEnd()) return false;
    const DWORD sign = record.getSign();
    // File-system and file-type records are handed whole to the forest.
    if (isFileSystemRecord(sign) || sign == FileTypeItemType) return getForest().build(record, operation);
    std::unique_ptr<BackupItem> item(record.createItemAs<BackupItem>(this));
    if (!item) return false;
    // Any other item reports its chunks and has its version-control folder records collected under
    // its collapsed file path. Its record is then queued for erasure in the next writeIndex.
    item->forEachChunk(operation, record);
    if (versionControl_)
        versionControl_->collectFolderRecords(CollapsePathVariables(ItemKey::toFilePath(item->path)).str());
    queueErase(record);
    return true;
}

void BackupStorageInfo::forEachItemChunks(ChunkOperation* operation) {
    if (!ownIndex_) return;
    for (iterator child = ownIndex_->begin(ownIndex_->root()); !child.isEnd(); ++child) {
        // Records that isOwnRecord accepts are skipped; every other root child that reads as an
        // item is kept in items_ and visits its chunks.
        if (isOwnRecord(child.getSign())) continue;
        std::unique_ptr<BackupItem> item(child.createItemAs<BackupItem>(this));
        if (!item) continue;
        BackupItem* visited = item.get();
        items_.push_back({child, std::move(item)});
        visited->forEachChunk(operation, child);
    }
}

// Updates parent's child named name in place, or inserts it when there is none, in whatever index
// getIndex gives.
BackupStorageInfo::iterator BackupStorageInfo::putRecord(const iterator& parent, const CString& name,
                                                         StorableItem* item) {
    Index::FileStorageIndex* index = getIndex();
    const iterator found = index->findFrom(parent, name);
    return found.isEnd() ? index->insert(parent, item) : index->update(found, item);
}

// Writes the whole view into target, which may be this storage's own index or another one. The
// meta and password records go first, then the queued erasures, then the items, then the version
// control. Item records, the control's state and the erase queue are brought up to date only when
// target is the own index, so writing to another index leaves the view as it was.
void BackupStorageInfo::writeIndex(Index::FileStorageIndex& target) {
    overrideIndex_ = &target;
    OverrideScope scope{overrideIndex_};
    const bool own = &target == ownIndex_.get();

    const iterator root = target.root();
    const iterator metaRecord = putRecord(root, BackupMetaData::kRecordName, &metaData_);
    putRecord(root, u"///PSWD///", &passwordCheck_);
    // Queued records were found in the own index, so getIterator maps each of them into target.
    for (const iterator& record : eraseQueue_) target.erase(target.getIterator(record));

    for (ItemEntry& entry : items_) {
        BackupItem& item = *entry.item;
        if (!item.isStored()) continue;
        iterator record;
        // A new item is inserted at the root, a folder record is left untouched, and every other
        // stored item rewrites its record.
        if (entry.record.isEnd())
            record = target.insert(root, &item);
        else if (item.getType() == FolderItemType)
            record = target.getIterator(entry.record);
        else
            record = target.update(target.getIterator(entry.record), &item);
        item.storeToIndex(record);
        if (own) entry.record = record;
    }

    // The control is put under the meta record, which is why readVersionControl searches from
    // there.
    const iterator svcRecord = putRecord(metaRecord, getVersionControlKey(), versionControl_.get());
    versionControl_->update(svcRecord, own);
    if (own) eraseQueue_.clear();
}
