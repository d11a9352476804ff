#include "FolderMaker.h"

#include <algorithm>

#include "ApiErrorText.h"
#include "EasyException.h"
#include "File.h"
#include "Paths.h"
#include "platform/devices/Drives.h"

namespace Util {
namespace {

// Descriptors kept open by a run.
constexpr size_t kRecentFolders = 64;

[[noreturn]] void throwSystemError() {
    throw CEasyException(u"ErrSystem", getApiErrorText(GetLastError()), true);
}

}  // namespace

CString FolderMaker::existingFolderAt(const CString& folder) {
    CString existing = folder;
    while (!File::IsDirectory(existing)) {
        const CString parent = GetParentFolder(existing, true);
        if (parent.IsEmpty() || parent == existing) break;
        existing = parent;
    }
    return existing;
}

void FolderMaker::make(const CString& folder) {
    if (!create(folder)) throwSystemError();
}

bool FolderMaker::create(const CString& folder) {
    // A folder that is there (a mounted volume among them) needs no look at
    // the mount table; an absent mount point is not made.
    if (File::IsDirectory(folder)) return true;
    if (isMountPoint(folder)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (CreateDirectoryW(folder, nullptr)) return true;
    // Only a missing parent makes a new folder "not found", whichever error
    // that became when another thread made the parent meanwhile.
    if (GetLastError() == ERROR_PATH_NOT_FOUND || GetLastError() == ERROR_FILE_NOT_FOUND) {
        const CString parent = GetParentFolder(folder, true);
        if (parent.IsEmpty() || parent == folder || !create(parent)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        if (CreateDirectoryW(folder, nullptr)) return true;
    }
    // Another thread or program may have made it meanwhile.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && File::IsDirectory(folder)) return true;
    SetLastError(error);
    return false;
}

std::shared_ptr<platform::OpenFolder> FolderMaker::open(const CString& folder, const CString& root, bool makeMissing) {
    if (auto known = recent(folder)) return known;
    if (folder != root && !isBelow(folder, root)) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return nullptr;
    }
    // From the nearest folder on the way that is open already.
    std::shared_ptr<platform::OpenFolder> start = folder == root ? nullptr : nearestOpen(folder, root);
    if (!start) start = openRoot(root, makeMissing);
    if (!start || folder == root) return start;
    const CString& from = start->path();
    const CString relative = folder.Mid(from.GetLength() + (from.view().ends_with(u'/') ? 0 : 1));
    std::shared_ptr<platform::OpenFolder> opened = start->below(relative);
    if (!opened && makeMissing && GetLastError() == ERROR_PATH_NOT_FOUND) return walk(start, relative);
    if (opened) keep(opened);
    return opened;
}

bool FolderMaker::isBelow(const CString& folder, const CString& above) {
    if (folder.GetLength() <= above.GetLength() || !folder.view().starts_with(above.view())) return false;
    return above.view().ends_with(u'/') || folder[above.GetLength()] == u'/';
}

std::shared_ptr<platform::OpenFolder> FolderMaker::nearestOpen(const CString& folder, const CString& root) {
    // The few folders kept are looked through once, rather than each folder
    // on the way up: a deep tree restored from its bottom up would look at
    // every folder above each one.
    std::lock_guard guard(recentLock_);
    std::shared_ptr<platform::OpenFolder> nearest;
    for (const std::shared_ptr<platform::OpenFolder>& open : recent_) {
        const CString& path = open->path();
        if ((!nearest || path.GetLength() > nearest->path().GetLength()) && isBelow(folder, path) &&
            isBelow(path, root))
            nearest = open;
    }
    if (nearest) recent_.splice(recent_.begin(), recent_, recentByPath_.at(nearest->path()));
    return nearest;
}

std::shared_ptr<platform::OpenFolder> FolderMaker::openRoot(const CString& root, bool makeMissing) {
    if (auto known = recent(root)) return known;
    std::shared_ptr<platform::OpenFolder> opened = platform::OpenFolder::open(root);
    const DWORD error = GetLastError();
    // Gone since the run looked: made again, as a missing folder is.
    if (!opened && makeMissing && (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) && create(root))
        opened = platform::OpenFolder::open(root);
    if (opened) keep(opened);
    return opened;
}

std::shared_ptr<platform::OpenFolder> FolderMaker::walk(std::shared_ptr<platform::OpenFolder> from,
                                                        const CString& relative) {
    const auto mayMake = [this](const CString& folder) { return !isMountPoint(folder); };
    for (int start = 0;;) {
        const int slash = relative.Find(u'/', start);
        from = from->child(relative.Mid(start, slash < 0 ? relative.GetLength() - start : slash - start), mayMake);
        if (!from) return nullptr;
        keep(from);
        if (slash < 0) return from;
        start = slash + 1;
    }
}

std::shared_ptr<platform::OpenFolder> FolderMaker::recent(const CString& folder) {
    std::lock_guard guard(recentLock_);
    const auto known = recentByPath_.find(folder);
    if (known == recentByPath_.end()) return nullptr;
    recent_.splice(recent_.begin(), recent_, known->second);
    return recent_.front();
}

void FolderMaker::keep(const std::shared_ptr<platform::OpenFolder>& folder) {
    std::lock_guard guard(recentLock_);
    const auto [known, added] = recentByPath_.try_emplace(folder->path());
    if (!added) recent_.erase(known->second);
    recent_.push_front(folder);
    known->second = recent_.begin();
    if (recent_.size() <= kRecentFolders) return;
    recentByPath_.erase(recent_.back()->path());
    recent_.pop_back();
}

void FolderMaker::forget(const std::shared_ptr<platform::OpenFolder>& folder) {
    std::lock_guard guard(recentLock_);
    const auto known = recentByPath_.find(folder->path());
    if (known == recentByPath_.end() || *known->second != folder) return;
    recent_.erase(known->second);
    recentByPath_.erase(known);
}

bool FolderMaker::isMountPoint(const CString& folder) {
    std::call_once(mountPointsRead_, [this] { mountPoints_ = platform::drives::volumeMountPoints(); });
    return std::find(mountPoints_.begin(), mountPoints_.end(), folder) != mountPoints_.end();
}

}  // namespace Util
