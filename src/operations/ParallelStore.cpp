#include "ParallelStore.h"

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
// How often the operation's thread looks at its workers while it waits.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr ULONGLONG kProgressInterval = 200;

}  // namespace

struct ParallelStore::Job {
    StoreOperation::Position position;
    StoreOperation::StoredPart part;
    std::exception_ptr error;
    // Source bytes the worker has passed on so far.
    std::atomic<ULONGLONG> written{0};
    // Both guarded by lock_.
    bool taken = false;
    bool finished = false;
};

struct ParallelStore::Pipe {
    CString checksum;
    CString md5;
    std::unique_ptr<PipeMaker> pipe;
};

// What the device and the byte copy of one job see: its progress, and an
// abort of the operation or of the whole parallel store.
class ParallelStore::JobProgress : public ProgressInfo {
public:
    JobProgress(const StoreOperation& operation, Job& job, const std::atomic<bool>& stopping)
        : ProgressInfo(operation.getCreated()), operation_(operation), job_(job), stopping_(stopping) {}

    void setTotal(ULONGLONG) override {}
    void setProgressValue(ULONGLONG done) override { job_.written.store(done); }
    void setProgress(ULONGLONG done, const CString&, const CString&) override {
        check();
        job_.written.store(done);
    }
    void setStatus(const CString&, const CString&) override { check(); }
    void askInsertNewMedia() override {
        throw std::logic_error("[ ParallelStore ] a device that stores in parallel asks for no medium");
    }

private:
    void check() const {
        if (stopping_.load()) throw CAbortedException();
        operation_.checkAborted();
    }

    const StoreOperation& operation_;
    Job& job_;
    const std::atomic<bool>& stopping_;
};

ParallelStore::ParallelStore(StoreOperation& operation, unsigned workers)
    : operation_(operation), window_(2 * size_t{workers}) {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

ParallelStore::~ParallelStore() {
    stopWorkers();
    for (std::unique_ptr<Job>& job : running_) discard(*job);
}

void ParallelStore::stopWorkers() {
    {
        std::lock_guard guard(lock_);
        stopping_.store(true);
        queued_.clear();
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

void ParallelStore::run() {
    StoreOperation& op = operation_;
    StoreOperation::Position next = op.current;
    while (op.current != op.entries.end()) {
        while (next != op.entries.end() && running_.size() < window_) dispatch(next++, false);
        waitFor(*running_.front());
        std::unique_ptr<Job> job = std::move(running_.front());
        running_.pop_front();
        settle(std::move(job));
    }
    // Everything is settled: the whole is reached, once.
    op.notifyProgress(u"%TOTAL%", op.totalBytes, op.totalBytes);
}

void ParallelStore::dispatch(StoreOperation::Position position, bool first) {
    auto job = std::make_unique<Job>();
    job->position = position;
    job->part.name = operation_.newFileName();
    Job* queued = job.get();
    {
        std::lock_guard guard(lock_);
        // An entry stored again is settled before every other.
        if (first) {
            running_.push_front(std::move(job));
            queued_.push_front(queued);
        } else {
            running_.push_back(std::move(job));
            queued_.push_back(queued);
        }
    }
    changed_.notify_all();
}

void ParallelStore::work() {
    while (true) {
        Job* job = nullptr;
        {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [&] { return stopping_.load() || !queued_.empty(); });
            if (stopping_.load()) return;
            job = queued_.front();
            queued_.pop_front();
            job->taken = true;
        }
        store(*job);
        {
            std::lock_guard guard(lock_);
            job->finished = true;
        }
        changed_.notify_all();
    }
}

void ParallelStore::store(Job& job) {
    std::unique_ptr<Pipe> pipe = takePipe();
    try {
        StoreEntry& entry = **job.position;
        backup::WrapForwardReadSource wrapped(entry.source.get(), entry.offset, entry.size - entry.offset);
        JobProgress progress(operation_, job, stopping_);
        StoreOperation::StoredPart& part = job.part;
        part.result = operation_.device->storeFile(&wrapped, part.name, pipe->pipe.get(), &progress,
                                                   operation_.filesFolder(), &part.storedSize);
        part.consumed = wrapped.position() - entry.offset;
        part.checksum = pipe->checksum;
        part.md5 = pipe->md5;
        entry.source->close();
    } catch (...) {
        job.error = std::current_exception();
        // The pipe may have been left in the middle of a stream.
        pipe.reset();
    }
    if (!pipe) return;
    std::lock_guard guard(lock_);
    idlePipes_.push_back(std::move(pipe));
}

std::unique_ptr<ParallelStore::Pipe> ParallelStore::takePipe() {
    {
        std::lock_guard guard(lock_);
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

void ParallelStore::waitFor(const Job& job) {
    std::unique_lock guard(lock_);
    while (!job.finished) {
        changed_.wait_for(guard, kPollInterval);
        guard.unlock();
        // Aborting the operation ends the wait; the destructor stops the rest.
        operation_.checkAborted();
        reportProgress();
        guard.lock();
    }
}

void ParallelStore::reportProgress() {
    StoreOperation& op = operation_;
    const ULONGLONG now = copyClockMilliseconds();
    if (now - lastReport_ < kProgressInterval) return;
    lastReport_ = now;
    ULONGLONG inFlight = 0;
    for (const std::unique_ptr<Job>& job : running_) inFlight += job->written.load();
    const StoreEntry& head = **running_.front()->position;
    const size_t item = static_cast<size_t>(head.itemIndex);
    if (op.itemNames && item < op.itemNames->size() && item < op.itemTotal.size()) {
        ULONGLONG itemInFlight = 0;
        for (const std::unique_ptr<Job>& job : running_)
            if ((*job->position)->itemIndex == head.itemIndex) itemInFlight += job->written.load();
        op.notifyStatus(CLangDictionary::Translate(u"MsgStoringItem") + u" " + head.source->getName());
        op.notifyProgress((*op.itemNames)[item],
                          std::min(op.itemWritten[item] + itemInFlight, op.itemTotal[item]), op.itemTotal[item]);
    }
    // The whole is reached once, when the last entry is settled.
    const ULONGLONG total = op.totalBytes;
    const ULONGLONG done = op.doneBytes + op.mediumBytes + inFlight;
    if (total > 0) op.notifyProgress(u"%TOTAL%", std::min(done, total - 1), total);
}

void ParallelStore::settle(std::unique_ptr<Job> job) {
    StoreOperation& op = operation_;
    op.currentItem = (*job->position)->itemIndex;
    if (job->error)
        settleFailure(*job);
    else
        // On a single medium this throws where the one-by-one store would
        // go on with another medium.
        op.recordStored(job->position, job->part);
}

// The entry is skipped or handed out again, as the user answers, or the
// store ends with what it throws.
void ParallelStore::settleFailure(Job& job) {
    StoreOperation& op = operation_;
    discard(job);
    try {
        std::rethrow_exception(job.error);
    } catch (const BackupInputSource::Exception& error) {
        const int answer = op.askRetrySkipAbort(error.text);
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
        StoreEntry& entry = **job.position;
        entry.source->close();
        if (job.taken) operation_.device->deleteFile(job.part.name, operation_.filesFolder());
    } catch (...) {
    }
}
