#include "DurableRenames.h"

#include <algorithm>
#include <map>

namespace {

using Batch = std::vector<std::shared_ptr<DurableRenames::Placement>>;

std::shared_ptr<platform::OpenFolder> folderOf(const DurableRenames::Placement& placement) {
    return placement.folders->open(placement.folder, placement.root, false);
}

// A sibling that could not be removed stays counted in its run.
void removeSibling(const DurableRenames::Placement& placement, const platform::OpenFolder* folder) {
    if (folder && folder->removeFile(placement.sibling) && placement.siblings) placement.siblings->gone();
}

// The batch's data on the disk: one flush of each file system, or of each
// file where a file system flush may leave it in a cache (the server's, the
// daemon's). ERROR_SUCCESS or the first error. A folder that cannot be
// reached any more is left to the rename, which fails.
DWORD flush(const Batch& batch) {
    std::map<CString, bool> networkFolders;
    std::vector<dev_t> synced;
    for (const auto& placement : batch) {
        const auto [known, added] = networkFolders.try_emplace(placement->folder, false);
        if (!added && !known->second) continue;
        const std::shared_ptr<platform::OpenFolder> folder = folderOf(*placement);
        if (!folder) continue;
        if (added) known->second = folder->onNetworkFileSystem();
        if (known->second) {
            if (!folder->flushFile(placement->sibling)) return GetLastError();
            continue;
        }
        const dev_t device = folder->device();
        if (std::find(synced.begin(), synced.end(), device) != synced.end()) continue;
        synced.push_back(device);
        if (!folder->syncFileSystem()) return GetLastError();
    }
    return ERROR_SUCCESS;
}

}  // namespace

DurableRenames::DurableRenames(size_t files, uint64_t bytes) : files_(files), bytes_(bytes) {}

DurableRenames::~DurableRenames() {
    std::thread flusher;
    {
        std::lock_guard guard(lock_);
        dropping_ = true;
        flusher = std::move(flusher_);
    }
    wake_.notify_one();
    if (flusher.joinable()) flusher.join();
    for (const auto& placement : waiting_) {
        removeSibling(*placement, folderOf(*placement).get());
        placement->siblingLock.reset();
    }
}

void DurableRenames::add(std::shared_ptr<Placement> placement) {
    std::lock_guard guard(lock_);
    waitingBytes_ += placement->bytes;
    waiting_.push_back(std::move(placement));
    if (!batchFull()) return;
    if (!flusher_.joinable()) flusher_ = std::thread([this] { flushBatches(); });
    wake_.notify_one();
}

void DurableRenames::placeAll() {
    std::thread flusher;
    {
        std::lock_guard guard(lock_);
        closing_ = true;
        flusher = std::move(flusher_);
    }
    wake_.notify_one();
    if (flusher.joinable()) flusher.join();
    // Less than a batch started no flusher.
    Batch rest;
    {
        std::lock_guard guard(lock_);
        rest.swap(waiting_);
        waitingBytes_ = 0;
    }
    place(rest);
}

void DurableRenames::flushBatches() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return dropping_ || closing_ || batchFull(); });
        if (dropping_ || waiting_.empty()) return;
        // Whatever came while the last batch was placed goes with this one.
        Batch batch;
        batch.swap(waiting_);
        waitingBytes_ = 0;
        guard.unlock();
        place(batch);
        guard.lock();
    }
}

void DurableRenames::place(const Batch& batch) {
    if (batch.empty()) return;
    const DWORD flushError = flush(batch);
    for (const auto& placement : batch) {
        // On the disk, the sibling may replace what has the name.
        const std::shared_ptr<platform::OpenFolder> folder = folderOf(*placement);
        placement->placed =
            flushError == ERROR_SUCCESS && folder && folder->rename(placement->sibling, placement->target);
        if (!placement->placed) {
            placement->error = flushError != ERROR_SUCCESS ? flushError : GetLastError();
            removeSibling(*placement, folder.get());
        } else if (placement->siblings) {
            placement->siblings->gone();
        }
        placement->siblingLock.reset();
    }
}
