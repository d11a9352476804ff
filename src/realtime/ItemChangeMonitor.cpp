/*
 * Keeps, under the monitor lock, three tables in step: folder items watched with their subtree;
 * file folders watched flat only for the file items in them; and, for each file item, the folder
 * whose watch reports it, indexed both ways. addItem and removeItem take and release the base
 * class's folder watches as items come and go. The worker calls onChange and onRemove, which map a
 * changed name back to an item, apply the ignore set and the filter, and call the owner's
 * callback. A folder that disappears or is emptied has its items dropped or registered again.
 */
#include "ItemChangeMonitor.h"

#include <filesystem>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "shared/Paths.h"
#include "shared/SEException.h"
#include "shared/Trace.h"

namespace RealtimeBackup {

ItemChangeMonitor::ItemChangeMonitor() = default;

ItemChangeMonitor::~ItemChangeMonitor() {
    // The worker calls into the tables; it must be gone before they are.
    stop();
}

bool ItemChangeMonitor::addItem(const CString& path) {
    trace(u"[ItemChangeMonitor::addItem] %s", path);
    // Cleared so that a refusal that sets no error, such as a folder inside a folder item, leaves
    // no stale error behind.
    SetLastError(ERROR_SUCCESS);
    std::lock_guard guard(monitorLock());
    // Adding an existing item does nothing and returns true.
    if (watchedFolders_.count(path) || watchedFiles_.count(path)) return true;
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    // A folder watched flat so far for its file items becomes a folder item: its flat watch is
    // replaced by a subtree watch.
    if (folder && fileFolders_.count(path)) {
        // Its file items keep their entries: the subtree watch reports them.
        removeDir(path);
        fileFolders_.erase(path);
        if (!addDir(path, true)) return false;
        watchedFolders_.insert(path);
        return true;
    }
    // The search starts at the parent, since a path that is itself a folder item returned above.
    // Example: with folder item C:/a, adding C:/a/b/c.txt finds C:/a and attaches the file to it
    // without a new watch, while adding the folder C:/a/b is refused.
    if (const CString owner = enclosingFolderItem(Util::GetParentFolder(path, false)); !owner.IsEmpty()) {
        if (folder) return false;
        attachFile(path, owner);
        return true;
    }
    if (folder) {
        if (!addDir(path, true)) return false;
        watchedFolders_.insert(path);
        return true;
    }
    const CString parent = Util::GetParentFolder(path, false);
    // Several file items in one folder share a single flat watch of it.
    if (!fileFolders_.count(parent)) {
        if (!addDir(parent, false)) return false;
        fileFolders_.insert(parent);
    }
    attachFile(path, parent);
    return true;
}

bool ItemChangeMonitor::removeItem(const CString& path) {
    trace(u"[ItemChangeMonitor::removeItem] %s", path);
    std::lock_guard guard(monitorLock());
    if (watchedFolders_.count(path)) {
        removeDir(path);
        watchedFolders_.erase(path);
        // The files are copied out first because addItem, called below, writes folderFiles_ again.
        std::vector<CString> files;
        const auto [first, last] = folderFiles_.equal_range(path);
        for (auto it = first; it != last; ++it) files.push_back(it->second);
        folderFiles_.erase(first, last);
        for (const CString& file : files) {
            // Erased before addItem, which would otherwise see the file as watched and return
            // early. The file then gets a flat watch of its own or attaches to another enclosing
            // folder item.
            watchedFiles_.erase(file);
            addItem(file);
        }
        return true;
    }
    const auto file = watchedFiles_.find(path);
    if (file == watchedFiles_.end()) return false;
    const CString folder = file->second;
    watchedFiles_.erase(file);
    const auto [first, last] = folderFiles_.equal_range(folder);
    // Only this file's entry is removed; the multimap holds every file of the folder.
    for (auto it = first; it != last; ++it)
        if (it->second == path) {
            folderFiles_.erase(it);
            break;
        }
    // The flat watch ends with its last file item. A folder item that reported the file keeps its
    // watch.
    if (!folderFiles_.count(folder) && fileFolders_.count(folder)) {
        removeDir(folder);
        fileFolders_.erase(folder);
    }
    return true;
}

bool ItemChangeMonitor::isWatched(const CString& path) {
    std::lock_guard guard(monitorLock());
    return watchedFolders_.count(path) || watchedFiles_.count(path);
}

void ItemChangeMonitor::setFilter(BackupFilter* filter) {
    std::lock_guard guard(monitorLock());
    // The same pointer passed again is kept, because reset with the owned pointer would delete the
    // filter still in use.
    if (filter_.get() != filter) filter_.reset(filter);
}

void ItemChangeMonitor::setOnItemChanged(ItemChanged callback) {
    // Under the monitor lock because the worker reads the callback while holding it.
    std::lock_guard guard(monitorLock());
    itemChanged_ = std::move(callback);
}

void ItemChangeMonitor::addIgnoredPath(const CString& path) {
    // Normalized as fullPathOf does it, long name then system path, so lookups from onChange
    // match.
    const CString systemPath = Util::ToSystemPath(getLongPathName(path));
    std::lock_guard guard(ignoreLock_);
    ignoredPaths_.insert(systemPath);
}

void ItemChangeMonitor::removeIgnoredPath(const CString& path) {
    const CString systemPath = Util::ToSystemPath(getLongPathName(path));
    std::lock_guard guard(ignoreLock_);
    ignoredPaths_.erase(systemPath);
}

void ItemChangeMonitor::clearIgnoredPaths() {
    // The program's last writes may still wait in the queue; were the set
    // emptied first, they would be reported as the user's.
    if (!drain()) trace(u"[ ItemChangeMonitor::clearIgnoredPaths ] <warning> the queue was not drained in time");
    std::lock_guard guard(ignoreLock_);
    ignoredPaths_.clear();
}

void ItemChangeMonitor::onChange(const CString& directory, const CString& name) {
    // Runs on the worker under the monitor lock, which report holds around every delivery.
    if (name.IsEmpty()) {
        reportLost(directory);
        return;
    }
    const CString full = fullPathOf(directory, name);
    // full is empty when the name has no system path; such a change is dropped.
    if (full.IsEmpty() || isIgnored(full)) return;
    // A file item is reported whether or not the filter lets it through.
    if (watchedFiles_.count(full)) {
        reportItem(full);
        return;
    }
    // The other files of a file folder are no items.
    if (!watchedFolders_.count(directory)) return;
    // The filter decides only for changes inside folder items; a null filter lets every change
    // through.
    if (filter_ && !(*filter_)(full)) return;
    reportItem(full);
}

void ItemChangeMonitor::onRemove(const CString& directory, const CString& name) {
    // The worker already holds this lock; it is recursive, so this second hold succeeds and also
    // covers the nested removeItem and addItem.
    std::lock_guard guard(monitorLock());
    if (name.IsEmpty()) {
        // The folder itself went: deleted, moved away or its volume
        // unmounted. The file items it was watched for go with its watch, so
        // that the owner registers them again once they are back.
        std::vector<CString> files;
        const auto [first, last] = folderFiles_.equal_range(directory);
        // Only a file folder's files are removed one by one, and removing its last file also ends
        // its flat watch. For a folder item, removeItem(directory) below re-adds its attached
        // files, and each re-add fails if the file went with the folder.
        if (fileFolders_.count(directory))
            for (auto it = first; it != last; ++it) files.push_back(it->second);
        for (const CString& file : files) removeItem(file);
        removeItem(directory);
        return;
    }
    // The removed name may be no item, in which case removeItem returns false and nothing changes.
    removeItem(fullPathOf(directory, name));
    // When a folder item is left empty or can no longer be listed, its watch is ended and addItem
    // registers it anew; if the folder is gone, addItem fails and the item stays unregistered. A
    // file folder is no item, so removeItem fails for it and nothing is redone.
    if ((watchedFolders_.count(directory) || fileFolders_.count(directory)) && isEmptyOrGone(directory) &&
        removeItem(directory))
        addItem(directory);
}

CString ItemChangeMonitor::fullPathOf(const CString& directory, const CString& name) {
    PhysicalPath full(directory);
    full.append(name);
    return Util::ToSystemPath(getLongPathName(full.str()));
}

CString ItemChangeMonitor::relativePath(const CString& folder, const CString& path) {
    const std::u16string_view outer = folder.view(), inner = path.view();
    // Example: folder C:/a and path C:/a/b/c give start 5, inner[4] is '/', result b/c. Folder C:/
    // gives start 3. C:/ab against C:/a fails on inner[4] being 'b', and the folder itself fails
    // the length check.
    const size_t start = outer.ends_with(u'/') ? outer.size() : outer.size() + 1;
    if (outer.empty() || inner.size() <= start || !inner.starts_with(outer) || inner[start - 1] != u'/')
        return CString();
    return CString(inner.substr(start));
}

bool ItemChangeMonitor::isIgnored(const CString& path) {
    std::lock_guard guard(ignoreLock_);
    return ignoredPaths_.count(path) != 0;
}

void ItemChangeMonitor::reportItem(const CString& path) {
    // Checked again here because reportLost reaches this without the ignore check that onChange
    // makes.
    if (!itemChanged_ || isIgnored(path)) return;
    try {
        itemChanged_(PhysicalPath(path).toSystemPath());
    } catch (const CSE&) {
        throw;
    } catch (...) {
        trace(u"[ ItemChangeMonitor::reportItem ] <error> the report of %s failed", path);
    }
}

void ItemChangeMonitor::reportLost(const CString& directory) {
    // A folder item is reported as itself, the whole folder; each file item of a flat file folder
    // is reported on its own.
    if (watchedFolders_.count(directory)) reportItem(directory);
    if (!fileFolders_.count(directory)) return;
    const auto [first, last] = folderFiles_.equal_range(directory);
    for (auto it = first; it != last; ++it) reportItem(it->second);
}

CString ItemChangeMonitor::enclosingFolderItem(const CString& path) const {
    // The path itself is checked first, then each parent until GetParentFolder gives an empty
    // path.
    for (CString folder = path; !folder.IsEmpty(); folder = Util::GetParentFolder(folder, false))
        if (watchedFolders_.count(folder)) return folder;
    return CString();
}

void ItemChangeMonitor::attachFile(const CString& file, const CString& folder) {
    // Each file has one owning folder in watchedFiles_; folderFiles_ holds the reverse, with
    // several files per folder.
    watchedFiles_[file] = folder;
    folderFiles_.emplace(folder, file);
}

bool ItemChangeMonitor::isEmptyOrGone(const CString& folder) {
    std::error_code error;
    const std::filesystem::directory_iterator entries(folder.toUtf8(), error);
    // The error_code overload does not throw. Any error, such as a missing folder, counts as gone;
    // otherwise an iterator equal to end means there are no entries.
    return error || entries == std::filesystem::directory_iterator();
}

}  // namespace RealtimeBackup
