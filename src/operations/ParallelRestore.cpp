/*
 * Reads restore chunks on worker threads through OrderedWorkers and settles them on the calling
 * thread in posting order. run keeps up to window_ jobs posted. It takes back the oldest, lets the
 * operation settle it, and re-posts it at the head when settling asks for another read. Each Job
 * copies the operation's password when made, records its read bytes atomically for progress, and
 * leaves its ChunkRead result for the settling thread.
 */
#include "ParallelRestore.h"

#include <algorithm>

#include "WorkerProgress.h"
#include "backup/CopyFile.h"
#include "backup/FileChunk.h"

namespace {

constexpr ULONGLONG kProgressInterval = 200;

}  // namespace

class ParallelRestore::Job : public OrderedWorkers::Task {
public:
    Job(ParallelRestore& owner, RestoreOperation::PendingRestore& entry)
        : owner_(owner), entry(entry), password(owner.operation_.password) {}

    void run() override {
        WorkerProgress progress(owner_.operation_, read, owner_.workers_.stopping());
        // result is written on a worker and read only after next() has handed the job back.
        result = owner_.operation_.readChunk(entry, password, &progress);
    }

    ParallelRestore& owner_;
    RestoreOperation::PendingRestore& entry;
    const CString password;
    RestoreOperation::ChunkRead result;
    // Stored bytes read so far.
    std::atomic<ULONGLONG> read{0};
};

ParallelRestore::ParallelRestore(RestoreOperation& operation, unsigned workers)
    : operation_(operation), window_(orderedWindow(workers)), workers_(workers) {}

// A target whose read was not settled is dropped with its entry by the
// restore's own error handling; the workers only have to end first.
ParallelRestore::~ParallelRestore() = default;

void ParallelRestore::run(const std::vector<RestoreOperation::PendingRestore*>& entries) {
    auto next = entries.begin();
    // Pending jobs keep the loop going after the entries run out, so a re-posted read is still
    // awaited.
    while (next != entries.end() || workers_.pending() > 0) {
        while (next != entries.end() && workers_.pending() < window_) dispatch(**next++, false);
        const std::unique_ptr<OrderedWorkers::Task> task = workers_.next([this] {
            // Aborting the operation ends the wait; the destructor stops the rest.
            operation_.checkAborted();
            reportProgress();
        });
        Job& job = static_cast<Job&>(*task);
        // Read again, before any other, with the password the user gave.
        if (!operation_.settleChunk(job.entry, job.result)) dispatch(job.entry, true);
    }
}

void ParallelRestore::dispatch(RestoreOperation::PendingRestore& entry, bool first) {
    workers_.post(std::make_unique<Job>(*this, entry), first);
}

void ParallelRestore::reportProgress() {
    RestoreOperation& op = operation_;
    const ULONGLONG now = copyClockMilliseconds();
    // Throttled to one report per 200 ms, and only while a job is pending, since the head job is
    // needed.
    if (now - lastReport_ < kProgressInterval || workers_.pending() == 0) return;
    lastReport_ = now;
    const auto& head = static_cast<const Job&>(*workers_.tasks().front());
    const int item = head.entry.itemIndex;
    if (item < 0 || static_cast<size_t>(item) >= op.items.size()) return;
    ULONGLONG inFlight = 0;
    // Only jobs of the head's item count. For example, itemDone 1000, jobs at 300 and 200, and
    // total 1400 report 1400, because the sum is clamped.
    for (const auto& task : workers_.tasks()) {
        const auto& job = static_cast<const Job&>(*task);
        if (job.entry.itemIndex == item) inFlight += job.read.load();
    }
    const auto total = static_cast<ULONGLONG>(op.itemTotals[static_cast<size_t>(item)]);
    const ULONGLONG done = static_cast<ULONGLONG>(op.itemDone[static_cast<size_t>(item)]) + inFlight;
    // Items with a zero total are not reported.
    if (total > 0) op.notifyProgress(op.items[static_cast<size_t>(item)], std::min(done, total), total);
}
