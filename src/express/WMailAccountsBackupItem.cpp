/*
 * Backs up the Windows Mail account files as child file items of the record. update lists the
 * files on disk and matches each by full path against the stored children, keeping only the new
 * and changed ones as entries; backup and then storeToIndex work through those entries. restore
 * and forEachChunk instead build items from the stored children, and keep them in entries_ because
 * the work they queue refers to those items. restore skips any stored path that is not strictly
 * below the Windows Mail folder.
 */
#include "WMailAccountsBackupItem.h"

#include <map>
#include <stdexcept>
#include <string_view>

#include "AccountLocations.h"
#include "backup/BackupStorageInfo.h"
#include "operations/RestoreOperation.h"
#include "shared/FileIterator.h"
#include "xml/LangDictionary.h"

namespace OutlookX {

namespace {

// Compares the text after the last dot, ignoring case: "a.OEACCOUNT" matches, while "oeaccount"
// with no dot and "a.oeaccount.bak" do not.
bool isAccountFileName(const CString& name) {
    const int dot = name.ReverseFind(u'.');
    return dot >= 0 && name.Mid(dot + 1).CompareNoCase(u"oeaccount") == 0;
}

// Only what a walk of the folder can have found: a storage may hold other
// names (damaged, crafted, or "C:\..." from Windows, which would land in
// the home folder), and writing those is no restore of the accounts.
bool isBelowFolder(const CString& path, const CString& folder) {
    // For folder F: "F/a/b.oeaccount" passes. "F/", "F//x" and "F/../x" fail on a too-short path,
    // an empty component and "..". "FX/a" fails because the prefix includes the slash.
    const std::u16string_view text = path.view();
    const std::u16string prefix = std::u16string(folder.view()) + u'/';
    if (text.size() <= prefix.size() || !text.starts_with(prefix)) return false;
    std::u16string_view rest = text.substr(prefix.size());
    for (;;) {
        const size_t slash = rest.find(u'/');
        const std::u16string_view component = rest.substr(0, slash);
        if (component.empty() || component == u"." || component == u"..") return false;
        if (slash == std::u16string_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace

void ListAccountFiles(std::vector<CString>& files) {
    files.clear();
    for (FileSystem::FileIterator it(GetWindowsMailFolder()); !it.atEnd(); it.next())
        if (!it.isDirectory() && isAccountFileName(it.findData.cFileName)) files.push_back(it.getPath());
}

WMailAccountsBackupItem::WMailAccountsBackupItem(BackupStorageInfo* storage) : AccountsBackupItem(storage) {}

WMailAccountsBackupItem::~WMailAccountsBackupItem() = default;

void WMailAccountsBackupItem::serialize(Serializer* serializer) {
    if (!serializer) throw std::runtime_error("[ WMailAccountsBackupItem::serialize ] serializer pointer is NULL");
    CString text = accountsPath_.ToString();
    serializer->ioString(text);
    if (serializer->isReading()) accountsPath_ = OEFolderPath(text);
}

bool WMailAccountsBackupItem::update(iterator record) {
    // Cleared on every update, so entries from an earlier run are not stored again.
    entries_.clear();
    std::vector<CString> files;
    ListAccountFiles(files);
    std::map<CString, iterator> stored;
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    // The index is read only when there are files and a record; without one, every file is treated
    // as new.
    if (!files.empty() && index && !record.isEnd()) index->getContent(index->getIterator(record), stored);
    for (const CString& file : files) {
        const auto found = stored.find(file);
        // A file with no stored child gets an end record, so storeToIndex inserts it.
        if (found == stored.end()) {
            entries_.push_back({iterator(), std::make_shared<backup::FileVBackupItem>(file, storage)});
            continue;
        }
        // A child that is not a file item gives null and is skipped. Otherwise the item's own
        // update decides whether the file changed.
        std::shared_ptr<backup::FileVBackupItem> item(found->second.createItemAs<backup::FileVBackupItem>(storage));
        if (item && item->update(found->second)) entries_.push_back({found->second, std::move(item)});
    }
    // False when nothing is new or changed; backup then does nothing.
    changed_ = !entries_.empty();
    return changed_;
}

void WMailAccountsBackupItem::backup(BackupOperation* operation, iterator) {
    if (!changed_) return;
    // Each entry is backed up against its own child record; the record passed in is not used.
    for (Entry& entry : entries_) entry.item->backup(operation, entry.record);
}

void WMailAccountsBackupItem::storeToIndex(iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index) return;
    const iterator parent = index->getIterator(record);
    const bool own = storage->writesOwnIndex();
    for (Entry& entry : entries_) {
        // A version the run could not store leaves the record as it was; the
        // next run finds the file changed again.
        if (!entry.item->isStored()) continue;
        // A new file gets a new child record; a known one updates its existing record.
        const iterator written = entry.record.isEnd()
                                     ? index->insert(parent, entry.item.get())
                                     : index->update(index->getIterator(entry.record), entry.item.get());
        // The item writes its own data below the record just written.
        entry.item->storeToIndex(written);
        if (own) entry.record = written;
    }
}

std::vector<WMailAccountsBackupItem::Entry> WMailAccountsBackupItem::storedFiles(iterator record) {
    std::vector<Entry> files;
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd()) return files;
    std::map<CString, iterator> children;
    // The children come in a name-keyed map, which gives the name order; children that are not
    // file items are dropped.
    index->getContent(index->getIterator(record), children);
    for (const auto& [name, child] : children)
        if (auto* item = child.createItemAs<backup::FileVBackupItem>(storage))
            files.push_back({child, std::shared_ptr<backup::FileVBackupItem>(item)});
    return files;
}

void WMailAccountsBackupItem::restore(RestoreOperation* operation, iterator record) {
    const CString folder = GetWindowsMailFolder();
    // The returned vector lives for the whole loop, so moving its elements into entries_ is sound.
    for (Entry& file : storedFiles(record)) {
        const CString& path = file.item->path;
        // A path outside the folder is logged and skipped, and the other files are still restored.
        if (!isBelowFolder(path, folder)) {
            operation->logError(path,
                                FormatString(CLangDictionary::Translate(u"ErrRestoreOutsideTarget"), path, folder));
            continue;
        }
        file.item->restore(operation, file.record);
        // The queued files point into the item.
        entries_.push_back(std::move(file));
    }
}

void WMailAccountsBackupItem::forEachChunk(ChunkOperation* operation, iterator record) {
    for (Entry& file : storedFiles(record)) {
        file.item->forEachChunk(operation, file.record);
        // A rewrite of the records (a new password) needs the items.
        entries_.push_back(std::move(file));
    }
}

void WMailAccountsBackupItem::setPaths(const std::set<OEFolderPath>& paths) {
    // A std::set is ordered, so "first" means the smallest path by OEFolderPath's ordering.
    if (!paths.empty()) accountsPath_ = *paths.begin();
}

std::set<OEFolderPath> WMailAccountsBackupItem::getPaths() {
    // A path with no components gives an empty set.
    if (accountsPath_.Components().empty()) return {};
    return {accountsPath_};
}

}  // namespace OutlookX
