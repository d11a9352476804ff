#include "FolderListings.h"

#include <algorithm>

#include "backup/WorkerPool.h"

namespace {

// Listings read ahead at once, taken or not; the walk mostly takes the folder
// asked for last, so the newest wishes are started even beyond that, up to
// a hard bound.
constexpr size_t kAhead = 16;
constexpr size_t kMost = 48;

}  // namespace

FolderListings::Listing FolderListings::listNow(const CString& folder) {
    Listing listing;
    if (!platform::listFolderEntries(folder, listing.entries)) listing.error = GetLastError();
    return listing;
}

void FolderListings::prefetch(const std::vector<CString>& folders) {
    wanted_.insert(wanted_.begin(), folders.begin(), folders.end());
    startMore();
}

FolderListings::Listing FolderListings::take(const CString& folder) {
    const auto found = started_.find(folder);
    if (found == started_.end()) {
        dropWanted(folder);
        return listNow(folder);
    }
    Listing listing = found->second.get();
    started_.erase(found);
    startMore();
    return listing;
}

void FolderListings::forget(const std::vector<CString>& folders) {
    for (const CString& folder : folders) {
        started_.erase(folder);
        dropWanted(folder);
    }
    startMore();
}

void FolderListings::dropWanted(const CString& folder) {
    const auto found = std::find(wanted_.begin(), wanted_.end(), folder);
    if (found != wanted_.end()) wanted_.erase(found);
}

void FolderListings::startMore() {
    // The folders the walk reaches next come first in `wanted_`.
    size_t newest = std::min<size_t>(wanted_.size(), WorkerPool::shared().threads());
    while (!wanted_.empty() && (started_.size() < kAhead || (newest > 0 && started_.size() < kMost))) {
        if (newest > 0) --newest;
        CString folder = std::move(wanted_.front());
        wanted_.pop_front();
        if (started_.count(folder)) continue;
        started_.emplace(folder, WorkerPool::shared().submit([folder] { return listNow(folder); }));
    }
}
