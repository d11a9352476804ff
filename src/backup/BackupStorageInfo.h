#pragma once
// The in-memory view of one storage's index: its meta data, password check
// record, version control and file forest, the icon keys its items use, and
// the items the current operation has loaded, created or touched. A view is
// used by one thread at a time and takes no locks.
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "BackupItem.h"
#include "BackupMetaData.h"
#include "FileForestManager.h"
#include "FileStorageIndex.h"
#include "PasswordCheckItem.h"
#include "StorageVersionControl.h"

class ProgressInfo;
class BackupOperation;
class RestoreOperation;
class ChunkOperation;

// Makes the item of a mail or file-type selection ("///O/", "///E/",
// "///97/", "///FTC/") that has no record yet; the owning area registers it.
using PathItemMaker = std::function<BackupItem*(const CString& path, BackupStorageInfo* storage)>;
// An empty maker removes the prefix's maker.
void registerPathItemMaker(const CString& prefix, PathItemMaker maker);

// The name under which a top-level item's record is found and its time kept:
// the special prefix of a mail or file-type path, else the path itself.
CString recordKey(const CString& path);

class BackupStorageInfo {
public:
    using iterator = Index::FileStorageIndex::iterator;
    struct ItemEntry {
        iterator record;  // past the end while the item has no record
        std::unique_ptr<BackupItem> item;
    };

    // A view of a storage without an index yet: a new backup set.
    BackupStorageInfo();
    // Reads the view from an index, which it then owns.
    explicit BackupStorageInfo(std::unique_ptr<Index::FileStorageIndex> index);
    virtual ~BackupStorageInfo();
    BackupStorageInfo(const BackupStorageInfo&) = delete;
    BackupStorageInfo& operator=(const BackupStorageInfo&) = delete;

    // Writes the view into `target`. Only a write into the view's own index
    // carries the new record positions back and clears the pending changes,
    // so writing the own index twice duplicates nothing, and a write into a
    // copy (a cache mirror, a temporary file for another medium) leaves the
    // view as it was.
    virtual void writeIndex(Index::FileStorageIndex& target);

    // Gives a view that has no index file yet (a new backup set) the file it
    // is written to from now on; a view that has one keeps it.
    void adoptIndex(std::unique_ptr<Index::FileStorageIndex> index) {
        if (!ownIndex_) ownIndex_ = std::move(index);
    }
    // The target while writeIndex runs, else the own index (may be null).
    // Closes the own index file; the view keeps what it has read.
    void closeIndex() { ownIndex_.reset(); }
    Index::FileStorageIndex* getIndex() const { return overrideIndex_ ? overrideIndex_ : ownIndex_.get(); }
    // True while writeIndex writes the view's own index: what an item writes
    // then stays in the index, and the item may forget what it had pending.
    bool writesOwnIndex() const { return overrideIndex_ && overrideIndex_ == ownIndex_.get(); }
    backup::StorageVersionControl* getVersionControl() const { return versionControl_.get(); }
    BackupMetaData& getMetaData() { return metaData_; }
    const PasswordCheckItem& getPasswordCheck() const { return passwordCheck_; }
    PasswordCheckItem& getPasswordCheck() { return passwordCheck_; }
    // Whether the password opens the password check record of the index; a
    // view without an index or an index without the record takes any.
    bool acceptsPassword(const CString& password);
    FileForestManager& getForest();
    const std::vector<ItemEntry>& getItems() const { return items_; }

    // The backup run working on this view, as its items report to it; its
    // time stamp is the time recorded for what the run stores. Not owned.
    void setCurrentOperation(ProgressInfo* operation) { currentOperation_ = operation; }
    ProgressInfo* getCurrentOperation() const { return currentOperation_; }

    // The names of the index's own records that were found damaged: the
    // meta data, password check and version control records when the view
    // was read (the password check's data only once it is read), a
    // folder's version record once checkVersionRecords found it. No file is
    // lost with them, but writing the view back would drop what they held.
    const std::vector<CString>& damagedRecords() const { return damagedRecords_; }
    // Reads every folder's version record. A restore needs none of them, and
    // a backup fails on a damaged one: the restore names it instead.
    void checkVersionRecords();
    // The meta data and password check records lie below the root with the
    // items, but are none: a walk over the items passes them unread, so that
    // one of them damaged costs no item.
    static bool isOwnRecord(DWORD sign) { return sign == MetaDataType || sign == PasswordCheckType; }

    bool isSameStorage(const BackupStorageInfo* other) const;
    bool isOutdated() const;
    // An item record below the root that is not queued for erasure.
    bool hasItems() const;
    // Keeps a key for the storage's icon folder; empty keys and keys that
    // are not an icon cache key (32 upper-case hex digits) are ignored.
    void addIconKey(const CString& key);
    void getIconKeys(std::vector<CString>& keys) const;
    FILETIME getMetaValue(const CString& path);

    void prepareItems(BackupOperation* operation);
    // Needs the current operation (setCurrentOperation) for the run's time.
    bool backupPath(const CString& path, BackupOperation* operation);
    bool backupStoredItem(const CString& path, const CString& key, const iterator& record, BackupOperation* operation);
    void backupItem(BackupItem* item, const CString& key, const iterator& record, BackupOperation* operation);
    // Keeps an item the run has backed up or placed; the next writeIndex
    // writes it.
    void addItem(const iterator& record, std::unique_ptr<BackupItem> item) {
        items_.push_back({record, std::move(item)});
    }
    // Drops the items once the run that holds them is done with the index.
    void releaseItems() { items_.clear(); }
    bool restoreItem(const CString& path, RestoreOperation* operation);
    // The operation is the delete operation, as the chunk operation it is.
    bool deleteItem(const CString& path, ChunkOperation* operation);
    void forEachItemChunks(ChunkOperation* operation);
    // The record is erased by the next writeIndex.
    void queueErase(const iterator& record) { eraseQueue_.push_back(record); }

    iterator putRecord(const iterator& parent, const CString& name, StorableItem* item);
    static CString getVersionControlKey() { return u"///SVC//"; }

private:
    // The record's item, or null; a record whose checks fail is named in
    // damagedRecords() instead, as `name`.
    template <class T>
    T* readOwnRecord(const iterator& record, const CString& name);
    // The version control below the meta data record; a damaged record is
    // named and leaves the control empty.
    void readVersionControl(const iterator& metaRecord);
    // Below a damaged meta data record the control is not read, and the view
    // starts an empty one; it is named too when it is damaged or cannot be
    // found there.
    void checkControlOfDamagedMeta();

    std::vector<CString> damagedRecords_;
    std::vector<ItemEntry> items_;
    std::vector<iterator> eraseQueue_;
    ProgressInfo* currentOperation_ = nullptr;
    std::set<CString> iconKeys_;
    std::unique_ptr<Index::FileStorageIndex> ownIndex_;
    Index::FileStorageIndex* overrideIndex_ = nullptr;
    std::unique_ptr<FileForestManager> forest_;
    PasswordCheckItem passwordCheck_;
    std::unique_ptr<backup::StorageVersionControl> versionControl_;
    BackupMetaData metaData_;
};
