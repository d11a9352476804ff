/*
 * Checks the stores already written to the current medium by reading each one back on worker
 * threads and comparing digests. Jobs are posted for entries from mediumStart up to current that
 * are on the medium, and results are taken in posting order. A worker error is rethrown on the
 * calling thread. The first mismatch makes run return false without taking back the later jobs.
 * Progress reports only bytes of entries whose check has been settled.
 */
#include "ParallelVerify.h"

#include <algorithm>

#include "WorkerProgress.h"
#include "backup/BackupInputSource.h"
#include "backup/CopyFile.h"
#include "backup/FileChunk.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/PipeMaker.h"

namespace {

constexpr ULONGLONG kProgressInterval = 200;

// The last chunk before the first one that holds no stored file.
const FileChunk* lastStoredChunk(const FileChunk* chunk) {
    while (chunk->next && chunk->next->hasStoredFile()) chunk = chunk->next;
    return chunk;
}

}  // namespace

class ParallelVerify::Job : public OrderedWorkers::Task {
public:
    Job(ParallelVerify& owner, StoreEntry& entry) : owner_(owner), entry(entry) {}

    void run() override {
        StoreOperation& op = owner_.operation_;
        try {
            // On a multi-disk device the last stored chunk of the entry's chain is checked;
            // otherwise the entry's own chunk is.
            const FileChunk& chunk = op.device->isMultiDisk() ? *lastStoredChunk(entry.chunk) : *entry.chunk;
            CString checksum, md5;
            const std::unique_ptr<PipeMaker> pipe = op.makeVerifyPipe(&checksum, &md5);
            NullOutputTarget target(entry.source->getName());
            WorkerProgress progress(op, read, owner_.workers_.stopping());
            // A match needs the read to succeed and both the checksum and the MD5 from the verify
            // pipe to equal those kept on the chunk. The output goes to a null target, so nothing
            // is written.
            matched = op.device->restoreFile(chunk.location.fileName, &target, pipe.get(), &progress, op.filesFolder(),
                                             nullptr) &&
                      chunk.checksum == checksum && chunk.md5Hash == md5;
        } catch (...) {
            error = std::current_exception();
        }
    }

    ParallelVerify& owner_;
    StoreEntry& entry;
    bool matched = false;
    std::exception_ptr error;
    // Stored bytes read so far.
    std::atomic<ULONGLONG> read{0};
};

ParallelVerify::ParallelVerify(StoreOperation& operation, unsigned workers)
    : operation_(operation), window_(orderedWindow(workers)), workers_(workers) {}

bool ParallelVerify::run() {
    StoreOperation& op = operation_;
    auto next = op.mediumStart;
    while (next != op.current || workers_.pending() > 0) {
        for (; next != op.current && workers_.pending() < window_; ++next)
            if (next->onMedium) workers_.post(std::make_unique<Job>(*this, *next));
        // Reached with nothing pending only once `next` has reached current, so skipping the wait
        // lets the loop end.
        if (workers_.pending() == 0) continue;
        const std::unique_ptr<OrderedWorkers::Task> task = workers_.next([this] {
            operation_.checkAborted();
            reportProgress();
        });
        Job& job = static_cast<Job&>(*task);
        // Errors are rethrown in entry order, so an earlier mismatch returns false before a later
        // job's error is seen.
        if (job.error) std::rethrow_exception(job.error);
        if (!job.matched) return false;
        // Verified bytes grow only for settled matches, by the entry's last written size.
        op.itemVerified[job.entry.itemIndex] += job.entry.lastWritten;
    }
    return true;
}

void ParallelVerify::reportProgress() {
    StoreOperation& op = operation_;
    const ULONGLONG now = copyClockMilliseconds();
    if (now - lastReport_ < kProgressInterval || workers_.pending() == 0) return;
    lastReport_ = now;
    const StoreEntry& head = static_cast<const Job&>(*workers_.tasks().front()).entry;
    const auto item = static_cast<size_t>(head.itemIndex);
    if (!op.itemNames || item >= op.itemNames->size() || item >= op.itemTotal.size()) return;
    // Reports the head's item clamped to its total; bytes of jobs still running are not added.
    op.notifyProgress((*op.itemNames)[item], std::min(op.itemVerified[item], op.itemTotal[item]), op.itemTotal[item]);
}
