#pragma once
// Turns the changes in watched folders into changes of backup items. The
// owner registers the files and folders of its backup list; the monitor
// decides which folders to watch for them and calls one callback with the
// full path of every changed file item and of every change inside a folder
// item that the extension filter lets through. Paths the program writes
// itself can be hidden for a while (the ignored paths).
//
// Paths are system paths (`Util::ToSystemPath`), compared exactly. Every
// table is guarded by the monitor lock; the ignore lock guards only the
// ignored paths and is taken inside the monitor lock, never around it.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "DirectoryChangeMonitor.h"
#include "operations/BackupFilter.h"
#include "operations/RealtimeIgnoredPaths.h"
#include "shared/ItemPath.h"

namespace RealtimeBackup {

class ItemChangeMonitor : public DirectoryChangeMonitor, public RealtimeIgnoredPaths {
public:
    using ItemChanged = std::function<void(const PhysicalPath&)>;

    ItemChangeMonitor();
    ~ItemChangeMonitor() override;

    // Registers a file or folder. A folder inside a folder item is refused;
    // a file inside one is reported through that folder's watch. False with
    // the last error set when the item cannot be watched (the owner tries
    // again later).
    bool addItem(const CString& path);
    // Forgets an item; the file items a folder item reported get watches of
    // their own. False when the path is no item.
    bool removeItem(const CString& path);
    // The path itself is an item (no ancestor counts).
    bool isWatched(const CString& path);
    // Owns the filter; null lets every change inside a folder item through.
    void setFilter(BackupFilter* filter);
    void setOnItemChanged(ItemChanged callback);

    void addIgnoredPath(const CString& path) override;
    void removeIgnoredPath(const CString& path) override;
    // Reports what is queued first, so that a change the program made before
    // the call is still ignored.
    void clearIgnoredPaths() override;

protected:
    void onChange(const CString& directory, const CString& name) override;
    void onRemove(const CString& directory, const CString& name) override;

    using PathSet = std::set<CString, PathLess>;

    // The system path of a name below a folder; empty when it has none.
    static CString fullPathOf(const CString& directory, const CString& name);
    // The path below the folder, "/" between its parts; empty when the path
    // is not strictly inside it. Plain texts: an item path would put the
    // documents folder's token in.
    static CString relativePath(const CString& folder, const CString& path);
    bool isIgnored(const CString& path);
    // Calls the callback unless the path is ignored; a callback that throws
    // loses this one report.
    void reportItem(const CString& path);
    // Changes were lost below the folder: every item it stands for is
    // reported, unfiltered.
    void reportLost(const CString& directory);
    // The nearest folder item that is the path or lies above it; empty when
    // there is none.
    CString enclosingFolderItem(const CString& path) const;

    PathSet watchedFolders_;
    // Folders watched without their subtree only for the file items in them.
    PathSet fileFolders_;
    // File item -> the folder whose watch reports it.
    std::map<CString, CString, PathLess> watchedFiles_;
    std::multimap<CString, CString, PathLess> folderFiles_;
    std::unique_ptr<BackupFilter> filter_;
    ItemChanged itemChanged_;

private:
    void attachFile(const CString& file, const CString& folder);
    static bool isEmptyOrGone(const CString& folder);

    std::mutex ignoreLock_;
    PathSet ignoredPaths_;
};

}  // namespace RealtimeBackup
