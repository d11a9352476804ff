#include "DurableRenames.h"

#include <map>

#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "shared/Paths.h"

namespace {

using Batch = std::vector<std::shared_ptr<DurableRenames::Placement>>;

// The batch's data on the disk: one flush of each file system, or of each
// file where a file system flush may leave it in a cache (the server's, the
// daemon's). ERROR_SUCCESS or the first error.
DWORD flush(const Batch& batch) {
    std::map<CString, bool> networkFolders;
    std::vector<CString> localFolders;
    for (const auto& placement : batch) {
        const CString folder = Util::GetParentFolder(placement->sibling, true);
        const auto [known, added] = networkFolders.try_emplace(folder, false);
        if (added) {
            known->second = platform::isNetworkFileSystem(folder);
            if (!known->second) localFolders.push_back(folder);
        }
        if (known->second && !platform::flushFile(placement->sibling)) return GetLastError();
    }
    CString failed;
    return platform::syncFileSystemsOf(localFolders, failed) ? ERROR_SUCCESS : GetLastError();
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
        DeleteFileW(placement->sibling.GetString());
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
        placement->placed =
            flushError == ERROR_SUCCESS &&
            MoveFileExW(placement->sibling.GetString(), placement->target.GetString(), MOVEFILE_REPLACE_EXISTING);
        if (!placement->placed) {
            placement->error = flushError != ERROR_SUCCESS ? flushError : GetLastError();
            DeleteFileW(placement->sibling.GetString());
        }
        placement->siblingLock.reset();
    }
}
