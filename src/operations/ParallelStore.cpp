#include "ParallelStore.h"

#include "WorkerProgress.h"

#include <algorithm>
#include <stdexcept>

#include "backup/BackupInputSource.h"
#include "backup/CopyFile.h"
#include "backup/PipeMaker.h"
#include "backup/WrapForwardReadSource.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "xml/LangDictionary.h"

namespace {

constexpr int kRetryAnswer = 1;
constexpr int kAbortAnswer = 3;
constexpr ULONGLONG kProgressInterval = 200;
// A finished store waiting its turn holds only its record, while one entry
// at the head that compresses slowly (a few MiB of repetitive text take most
// of a second at the highest level) would stop every worker once the few
// stores behind it were done.
constexpr size_t kStoresPerWorker = 512;

}  // namespace

struct ParallelStore::Pipe {
    CString checksum;
    CString md5;
    std::unique_ptr<PipeMaker> pipe;
};

class ParallelStore::Job : public OrderedWorkers::Task {
public:
    Job(ParallelStore& owner, StoreOperation::Position position) : owner_(owner), position(position) {}

    void run() override {
        std::unique_ptr<Pipe> pipe = owner_.takePipe();
        StoreOperation& op = owner_.operation_;
        try {
            StoreEntry& entry = *position;
            part.sourceSize = StoreOperation::sizeToRead(entry);
            backup::WrapForwardReadSource wrapped(entry.source.get(), entry.offset, part.sourceSize - entry.offset);
            WorkerProgress progress(op, written, owner_.workers_.stopping());
            part.result =
                op.device->storeFile(&wrapped, part.name, pipe->pipe.get(), &progress, op.filesFolder(), &part.storedSize);
            part.consumed = wrapped.position() - entry.offset;
            part.checksum = pipe->checksum;
            part.md5 = pipe->md5;
            entry.source->close();
        } catch (...) {
            error = std::current_exception();
            // The pipe may have been left in the middle of a stream.
            return;
        }
        owner_.givePipeBack(std::move(pipe));
    }

    ParallelStore& owner_;
    StoreOperation::Position position;
    // Reads of the entry before this one that found its source changed.
    int changedReads = 0;
    StoreOperation::StoredPart part;
    std::exception_ptr error;
    // Source bytes passed on so far.
    std::atomic<ULONGLONG> written{0};
};

ParallelStore::ParallelStore(StoreOperation& operation, unsigned workers)
    : operation_(operation), window_(orderedWindow(workers, kStoresPerWorker)), workers_(workers) {}

ParallelStore::~ParallelStore() {
    workers_.stop();
    for (const std::unique_ptr<OrderedWorkers::Task>& task : workers_.tasks()) discard(static_cast<Job&>(*task));
}

void ParallelStore::run() {
    StoreOperation& op = operation_;
    StoreOperation::Position next = op.current;
    while (op.current != op.entries.end()) {
        while (next != op.entries.end() && workers_.pending() < window_) dispatch(next++, false);
        const std::unique_ptr<OrderedWorkers::Task> job = workers_.next([this] {
            // Aborting the operation ends the wait; the destructor stops the rest.
            operation_.checkAborted();
            reportProgress();
        });
        settle(static_cast<Job&>(*job));
    }
    // Everything is settled: the whole is reached, once.
    op.notifyProgress(u"%TOTAL%", op.totalBytes, op.totalBytes);
}

void ParallelStore::dispatch(StoreOperation::Position position, bool first, int changedReads) {
    auto job = std::make_unique<Job>(*this, position);
    job->changedReads = changedReads;
    job->part.name = operation_.newFileName();
    workers_.post(std::move(job), first);
}

std::unique_ptr<ParallelStore::Pipe> ParallelStore::takePipe() {
    {
        std::lock_guard guard(pipesLock_);
        if (!idlePipes_.empty()) {
            std::unique_ptr<Pipe> pipe = std::move(idlePipes_.back());
            idlePipes_.pop_back();
            return pipe;
        }
    }
    auto pipe = std::make_unique<Pipe>();
    pipe->pipe = operation_.makeWritePipe(&pipe->checksum, &pipe->md5);
    return pipe;
}

void ParallelStore::givePipeBack(std::unique_ptr<Pipe> pipe) {
    std::lock_guard guard(pipesLock_);
    idlePipes_.push_back(std::move(pipe));
}

void ParallelStore::reportProgress() {
    StoreOperation& op = operation_;
    const ULONGLONG now = copyClockMilliseconds();
    if (now - lastReport_ < kProgressInterval) return;
    lastReport_ = now;
    const auto jobOf = [](const std::unique_ptr<OrderedWorkers::Task>& task) -> const Job& {
        return static_cast<const Job&>(*task);
    };
    ULONGLONG inFlight = 0;
    for (const auto& task : workers_.tasks()) inFlight += jobOf(task).written.load();
    const StoreEntry& head = *jobOf(workers_.tasks().front()).position;
    const size_t item = static_cast<size_t>(head.itemIndex);
    if (op.itemNames && item < op.itemNames->size() && item < op.itemTotal.size()) {
        ULONGLONG itemInFlight = 0;
        for (const auto& task : workers_.tasks())
            if (jobOf(task).position->itemIndex == head.itemIndex) itemInFlight += jobOf(task).written.load();
        op.notifyStatus(CLangDictionary::Translate(u"MsgStoringItem"), head.source->getName());
        op.notifyProgress((*op.itemNames)[item],
                          std::min(op.itemWritten[item] + itemInFlight, op.itemTotal[item]), op.itemTotal[item]);
    }
    // The whole is reached once, when the last entry is settled.
    const ULONGLONG total = op.totalBytes;
    const ULONGLONG done = op.doneBytes + op.mediumBytes + inFlight;
    if (total > 0) op.notifyProgress(u"%TOTAL%", std::min(done, total - 1), total);
}

void ParallelStore::settle(Job& job) {
    StoreOperation& op = operation_;
    op.currentItem = job.position->itemIndex;
    if (job.error)
        settleFailure(job);
    else
        // On a single medium this throws where the one-by-one store would
        // go on with another medium.
        op.recordStored(job.position, job.part);
}

// The entry is skipped or handed out again, as the user answers, or the
// store ends with what it throws.
void ParallelStore::settleFailure(Job& job) {
    StoreOperation& op = operation_;
    discard(job);
    try {
        std::rethrow_exception(job.error);
    } catch (const BackupInputSource::Exception& error) {
        // A new job stores into a new file through a pipe at the start of a stream.
        if (error.changedWhileRead() && job.changedReads + 1 < StoreOperation::kReadsOfAChangingSource) {
            dispatch(job.position, true, job.changedReads + 1);
            return;
        }
        const int answer = op.askAboutSource(*job.position->source, error.text);
        if (answer == kAbortAnswer) throw CAbortedException();
        if (answer == kRetryAnswer)
            dispatch(job.position, true);
        else
            op.skipEntry(job.position, error.text);
    } catch (const CriticalMediaError&) {
        op.current = job.position;
        throw;
    } catch (const BackupError& error) {
        const CString text = CLangDictionary::Translate(u"MsgWriteFailed") + u":" + error.text;
        if (!op.askRetryCancel(text, false, false)) throw CAbortedException();
        dispatch(job.position, true);
    }
}

void ParallelStore::discard(Job& job) {
    // A store that was not settled must not stay on the medium.
    try {
        StoreEntry& entry = *job.position;
        entry.source->close();
        if (job.wasTaken()) operation_.device->deleteFile(job.part.name, operation_.filesFolder());
    } catch (...) {
    }
}
