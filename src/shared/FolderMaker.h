#pragma once
// Makes folders as Directory::EnsureDirExists does, for a run that makes them
// by the thousand from several threads: one call per folder that is there
// already or has its parent, and the mount points of the volumes and shares
// (never created, so that nothing lands below one that is not mounted) read
// once, when the first folder is missing. For a restore it also opens the
// folders it writes to below the folder it writes into, never through a
// link that appeared there, and keeps the last ones it opened.
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/OpenFolder.h"
#include "platform/text/CString.h"

namespace Util {

class FolderMaker {
public:
    // Makes the folder (a native path) and its missing parents. Throws
    // "ErrSystem" as EnsureDirExists does.
    void make(const CString& folder);
    // The folder (a native path) at or below `root`, the folder the run
    // writes into. The root is
    // opened as its path leads, links and all, and made when missing; the
    // folders below it are reached without following any link (a link there
    // is ERROR_CANT_RESOLVE_FILENAME) and, with `makeMissing`, made where
    // missing. Null with the last error set.
    std::shared_ptr<platform::OpenFolder> open(const CString& folder, const CString& root, bool makeMissing);
    // A folder opened before that has been removed since: `open` looks for
    // it again.
    void forget(const std::shared_ptr<platform::OpenFolder>& folder);
    // The folder (a native path) or the nearest one above it that exists.
    static CString existingFolderAt(const CString& folder);

private:
    // False with the last error set.
    bool create(const CString& folder);
    bool isMountPoint(const CString& folder);
    std::shared_ptr<platform::OpenFolder> openRoot(const CString& root, bool makeMissing);
    // Each name of `relative` below `from` in turn, made where missing.
    std::shared_ptr<platform::OpenFolder> walk(std::shared_ptr<platform::OpenFolder> from, const CString& relative);
    std::shared_ptr<platform::OpenFolder> recent(const CString& folder);
    // The deepest folder kept between `root` and `folder`, both left out.
    std::shared_ptr<platform::OpenFolder> nearestOpen(const CString& folder, const CString& root);
    // `folder` lies below `above`, component by component.
    static bool isBelow(const CString& folder, const CString& above);
    void keep(const std::shared_ptr<platform::OpenFolder>& folder);

    std::once_flag mountPointsRead_;
    std::vector<CString> mountPoints_;
    // The folders opened last, the newest first: a restore writes a folder's
    // files one after the other, and a run keeps few descriptors.
    std::mutex recentLock_;
    std::list<std::shared_ptr<platform::OpenFolder>> recent_;
    std::map<CString, std::list<std::shared_ptr<platform::OpenFolder>>::iterator> recentByPath_;
};

}  // namespace Util
