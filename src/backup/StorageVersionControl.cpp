/*
 * Keeps per-folder reference counts of backup times and ties each folder's counts to a record in a
 * file storage index. StorageVersionControl is the root: it caches FolderVersionControl objects by
 * path in folders_, resolving each folder's parent first and then loading the folder from its
 * record below the parent's record, or creating it. addVersion and releaseVersion change the
 * control of an item's parent folder and mark it changed. collectFolderRecords queues a folder's
 * record for erasure and drops its cached subtree. update then writes the cache into an index and
 * prunes empty folders. Records are held as iterators and re-resolved with getIterator against
 * whichever index is in use.
 */
#include "StorageVersionControl.h"

#include "BackupStorageInfo.h"
#include "ISerializer.h"
#include "OSerializer.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "shared/Trace.h"

namespace backup {
namespace {

// serialize pads every record to at least this many bytes.
constexpr DWORD kRecordSize = 1024;

}  // namespace

FolderVersionControl::FolderVersionControl(const CString& folderPath, const iterator& record)
    : folderPath_(folderPath), record_(record) {}

void FolderVersionControl::serialize(std::string& data, CString& name) {
    name = folderPath_;
    OSerializer out(data);
    DWORD count = static_cast<DWORD>(versions_.size());
    out.ioInt(count);
    // The binding's count is each entry's reference count and shadows the entry count written
    // above; each pair is copied.
    for (auto [stored, count] : versions_) {
        FILETIME time = stored;
        DWORD references = count;
        out.ioInt64(time);
        out.ioInt(references);
    }
    out.padTo(kRecordSize);
}

void FolderVersionControl::setMetaData(const std::string& data, const CString& name) {
    folderPath_ = CollapsePathVariables(name);
    ISerializer in(data);
    DWORD count = 0;
    in.ioInt(count);
    // Clearing first makes a reload replace the counts rather than merge them; when the data
    // repeats a time, the later count wins.
    versions_.clear();
    for (DWORD i = 0; i < count; ++i) {
        FILETIME time{};
        DWORD references = 0;
        in.ioInt64(time);
        in.ioInt(references);
        versions_[time] = references;
    }
}

void FolderVersionControl::addVersion(const FILETIME& time) {
    // An absent time starts at 0, so the first call leaves it at 1.
    ++versions_[time];
    changed_ = true;
}

void FolderVersionControl::releaseVersion(const FILETIME& time) {
    const auto found = versions_.find(time);
    // Example: a count of 2 drops to 1 and stays; a count of 1 drops to 0 and the entry goes, so
    // hasVersions only sees times still referenced.
    if (found != versions_.end() && --found->second == 0) versions_.erase(found);
    changed_ = true;
}

DWORD FolderVersionControl::countOf(const FILETIME& time) const {
    const auto found = versions_.find(time);
    return found == versions_.end() ? 0 : found->second;
}

// Child times come from the stored child records, each loaded into a temporary control and
// recursed into, not from controls cached by the StorageVersionControl. Without storage, an index
// or a record, only this folder's own times are added.
void FolderVersionControl::collectVersions(VersionTimes& times, BackupStorageInfo* storage) const {
    for (const auto& entry : versions_) times.insert(entry.first);
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (record_.isEnd() || !index) return;
    for (iterator child = index->begin(index->getIterator(record_)); !child.isEnd(); ++child) {
        std::unique_ptr<FolderVersionControl> control(child.createItemAs<FolderVersionControl>(storage));
        // Child records that do not load as a FolderVersionControl are skipped.
        if (!control) continue;
        control->setIndexIterator(child);
        control->collectVersions(times, storage);
    }
}

bool FolderVersionControl::hasChildRecords(BackupStorageInfo* storage) const {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index) return true;
    // Looked up afresh in the current index without being kept, so that a
    // write into another file leaves this control pointing at its own.
    const iterator record = index->getIterator(record_);
    return !record.isEnd() && !index->begin(record).isEnd();
}

FolderVersionControl* FolderVersionControl::getChild(const CString& path, BackupStorageInfo* storage,
                                                     bool create) const {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (index && !record_.isEnd()) {
        // The search starts from this control's record, re-resolved in the current index.
        const iterator found = index->findFrom(index->getIterator(record_), path);
        if (!found.isEnd()) {
            FolderVersionControl* child = found.createItemAs<FolderVersionControl>(storage);
            if (child) child->setIndexIterator(found);
            return child;
        }
    }
    // A new control has no record, so the next update inserts one for it.
    return create ? new FolderVersionControl(path, Index::FileStorageIndex::end()) : nullptr;
}

bool StorageVersionControl::PathLess::operator()(const CString& a, const CString& b) const {
    return Util::ComparePaths(a, b) < 0;
}

// The root takes the collapsed version-control key as its path and has no record until update is
// called with keepPositions.
StorageVersionControl::StorageVersionControl(BackupStorageInfo* storage)
    : FolderVersionControl(CollapsePathVariables(BackupStorageInfo::getVersionControlKey()),
                           Index::FileStorageIndex::end()),
      storage_(storage) {}

StorageVersionControl::~StorageVersionControl() = default;

// For a path P with parent Q, Q is resolved and cached first, then P is looked up below Q's
// record. With create false, a missing ancestor or record gives null; ancestors found on the way
// stay cached.
FolderVersionControl* StorageVersionControl::getFolderControl(const CString& folderPath, bool create) {
    const auto found = folders_.find(folderPath);
    if (found != folders_.end()) return found->second.get();
    const CString parentPath = Util::GetParentFolder(ItemPath(folderPath)).str();
    // A folder whose parent path is empty hangs directly below this root control.
    FolderVersionControl* parent = parentPath.IsEmpty() ? this : getFolderControl(parentPath, create);
    if (!parent) return nullptr;
    std::unique_ptr<FolderVersionControl> child(parent->getChild(folderPath, storage_, create));
    if (!child) return nullptr;
    // The cache takes ownership, so pointers handed out stay valid until their entry is erased.
    return folders_.emplace(folderPath, std::move(child)).first->second.get();
}

void StorageVersionControl::addVersion(const CString& itemPath, const FILETIME& time) {
    getFolderControl(Util::GetParentFolder(ItemPath(itemPath)).str(), true)->addVersion(time);
}

void StorageVersionControl::releaseVersion(const CString& itemPath, const FILETIME& time) {
    // A release never creates controls; for a folder with no control it does nothing.
    if (FolderVersionControl* control = getFolderControl(Util::GetParentFolder(ItemPath(itemPath)).str(), false))
        control->releaseVersion(time);
}

// Returns false when the folder has no control. Otherwise the folder's times and those stored
// below it are added to what times already holds.
bool StorageVersionControl::getVersions(const CString& folderPath, VersionTimes& times) {
    FolderVersionControl* control = getFolderControl(folderPath, false);
    if (!control) return false;
    control->collectVersions(times, storage_);
    return true;
}

void StorageVersionControl::collectFolderRecords(const CString& folderPath) {
    // Mail items keep no folder records; their prefixes fold A-Z.
    CString head = folderPath.Left(3);
    // MakeLower lowers head in place, so the second comparison also sees lower case: "%O%" and
    // "%E%" match too.
    if (head.MakeLower() == u"%o%" || head == u"%e%") return;
    FolderVersionControl* control = getFolderControl(folderPath, false);
    if (!control) return;
    // The record is kept as an iterator and re-resolved in the index that update writes.
    if (!control->getIterator().isEnd()) eraseList_.push_back(control->getIterator());
    // The sub-folders' records are cut off with the folder's own.
    auto first = folders_.lower_bound(control->getFolderPath());
    if (first == folders_.end()) return;
    const ItemPath top(first->first);
    auto last = std::next(first);
    while (last != folders_.end() && top.isParentOf(ItemPath(last->first))) ++last;
    folders_.erase(first, last);
}

void StorageVersionControl::update(const iterator& svcRecord, bool keepPositions) {
    Index::FileStorageIndex* index = storage_ ? storage_->getIndex() : nullptr;
    if (!index) return;
    // Queued erasures go first, each looked up in this index.
    for (const iterator& record : eraseList_) index->erase(index->getIterator(record));
    // Without keepPositions the queue and the root's record stay as they were, so the same
    // erasures apply again to the next index written.
    if (keepPositions) {
        eraseList_.clear();
        setIndexIterator(svcRecord);
    }

    // Where each control's record is in the index being written.
    std::map<const FolderVersionControl*, iterator> written;
    // A stack of the ancestors of the path being written; the bottom entry stands for the root and
    // is never popped, so top-level folders go under svcRecord.
    std::vector<std::pair<CString, iterator>> parents{{CString(), svcRecord}};
    for (const auto& [path, control] : folders_) {
        while (parents.size() > 1 && !ItemPath(parents.back().first).isParentOf(ItemPath(path))) parents.pop_back();
        iterator record;
        // A control without a record is inserted under its nearest ancestor, a changed one is
        // rewritten in place, and an unchanged one is only located.
        if (control->getIterator().isEnd())
            record = index->insert(parents.back().second, control.get());
        else if (control->isChanged())
            record = index->update(index->getIterator(control->getIterator()), control.get());
        else
            record = index->getIterator(control->getIterator());
        trace(u"[ StorageVersionControl::update ] <trace> current item: %s", path);
        written[control.get()] = record;
        parents.emplace_back(path, record);
    }

    // Children before their folder, so that a folder emptied by the removal
    // of its last child record goes in the same pass.
    for (auto entry = folders_.rbegin(); entry != folders_.rend();) {
        FolderVersionControl& control = *entry->second;
        const iterator record = written[&control];
        // A folder stays while it has times of its own or any child record; children have already
        // been handled, so an emptied subtree unwinds bottom-up.
        if (control.hasVersions() || !index->begin(record).isEnd()) {
            ++entry;
            continue;
        }
        index->erase(record);
        // Without keepPositions the control stays cached and keeps its old record.
        if (!keepPositions) {
            ++entry;
            continue;
        }
        written.erase(&control);
        // std::next(entry).base() is the forward iterator to the current element; the iterator
        // erase returns, turned back into a reverse iterator, continues with the preceding path.
        entry = std::make_reverse_iterator(folders_.erase(std::next(entry).base()));
    }

    if (!keepPositions) return;
    // Only with keepPositions does each control take its new record and lose its changed mark.
    for (auto& [path, control] : folders_) {
        control->setIndexIterator(written[control.get()]);
        control->clearChanged();
    }
}

std::vector<CString> StorageVersionControl::folderPaths() const {
    std::vector<CString> paths;
    for (const auto& entry : folders_) paths.push_back(entry.first);
    return paths;
}

}  // namespace backup
