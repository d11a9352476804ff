#pragma once
// What a device and the byte copy see of an operation while they work on one
// of its worker threads: the transfer's progress goes to a counter the
// operation's thread reads, and an abort of the operation or of all its
// workers stops the transfer. Nothing is asked from a worker.
#include <atomic>
#include <stdexcept>

#include "AbstractOperation.h"
#include "shared/BackupErrors.h"

class WorkerProgress : public ProgressInfo {
public:
    WorkerProgress(const AbstractOperation& operation, std::atomic<ULONGLONG>& done, const std::atomic<bool>& stopping)
        : ProgressInfo(operation.getCreated()), operation_(operation), done_(done), stopping_(stopping) {}

    void setTotal(ULONGLONG) override {}
    void setProgressValue(ULONGLONG done) override { done_.store(done); }
    void setProgress(ULONGLONG done, const CString&, const CString&) override {
        check();
        done_.store(done);
    }
    void setStatus(const CString&, const CString&) override { check(); }
    void askInsertNewMedia() override {
        throw std::logic_error("[ WorkerProgress ] a device that transfers in parallel asks for no medium");
    }

private:
    void check() const {
        if (stopping_.load()) throw CAbortedException();
        operation_.checkAborted();
    }

    const AbstractOperation& operation_;
    std::atomic<ULONGLONG>& done_;
    const std::atomic<bool>& stopping_;
};

