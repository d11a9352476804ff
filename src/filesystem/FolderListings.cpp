#include "FolderListings.h"

#include <algorithm>

#include "backup/WorkerPool.h"

namespace {

// Listings read ahead at once, taken or not; the walk mostly takes the folder
// asked for last, so the newest wishes are started even beyond that, up to
// a bound. The first few wishes of each batch start beyond it: a walk holds
// one batch a level it is in, so the excess is bounded by the tree's depth.
constexpr size_t kAhead = 16;
constexpr size_t kMost = 48;

}  // namespace

FolderListings::Listing FolderListings::listNow(const CString& folder) {
    Listing listing;
    if (!platform::listFolderEntries(folder, listing.entries)) listing.error = GetLastError();
    return listing;
}

void FolderListings::prefetch(const std::vector<CString>& folders) {
    ++batch_;
    std::vector<Wish> wishes;
    for (const CString& folder : folders) wishes.push_back({folder, batch_});
    wanted_.insert(wanted_.begin(), wishes.begin(), wishes.end());
    // The walk reaches these before the folders read ahead around them,
    // which may hold every place up to the bound: the first few start anyway.
    startFront(batch_, WorkerPool::shared().threads());
    startMore();
}

FolderListings::Listing FolderListings::take(const CString& folder) {
    const auto found = started_.find(folder);
    if (found == started_.end()) {
        dropWanted(folder);
        return listNow(folder);
    }
    Listing listing = found->second.listing.get();
    const uint64_t batch = found->second.batch;
    started_.erase(found);
    // Its place goes to the next folder of its batch, so a batch started
    // beyond the bound keeps its few places until it is walked.
    startFront(batch, 1);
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

bool FolderListings::readsAhead(const CString& folder) const { return started_.count(folder) != 0; }

void FolderListings::dropWanted(const CString& folder) {
    const auto found =
        std::find_if(wanted_.begin(), wanted_.end(), [&](const Wish& wish) { return wish.folder == folder; });
    if (found != wanted_.end()) wanted_.erase(found);
}

void FolderListings::startFront(uint64_t batch, size_t count) {
    while (count > 0 && !wanted_.empty() && wanted_.front().batch == batch)
        if (startFirstWish()) --count;
}

void FolderListings::startMore() {
    // The folders the walk reaches next come first in `wanted_`.
    size_t newest = std::min<size_t>(wanted_.size(), WorkerPool::shared().threads());
    while (!wanted_.empty() && (started_.size() < kAhead || (newest > 0 && started_.size() < kMost))) {
        if (newest > 0) --newest;
        startFirstWish();
    }
}

bool FolderListings::startFirstWish() {
    const Wish wish = std::move(wanted_.front());
    wanted_.pop_front();
    if (started_.count(wish.folder)) return false;
    const CString folder = wish.folder;
    started_.emplace(folder, Reading{WorkerPool::shared().submit([folder] { return listNow(folder); }), wish.batch});
    return true;
}
