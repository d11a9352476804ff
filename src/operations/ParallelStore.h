#pragma once
// Stores the entries of one medium on several threads at once: each worker
// streams one entry through a write pipe of its own into its stored file,
// while the operation's thread hands out the entries in order and settles
// each finished store in that same order, exactly as the one-by-one store
// would: chunk records, counts, questions (one at a time, through the sink),
// skipped entries and media errors. So what the index holds does not depend
// on timing. Progress is sent from the operation's thread.
//
// However the run ends, the destructor stops the workers and deletes the
// files of stores that were not settled, so only settled entries are on the
// medium (the store's own undo handles those).
#include <memory>
#include <mutex>
#include <vector>

#include "OrderedWorkers.h"
#include "StoreOperation.h"

class ParallelStore {
public:
    ParallelStore(StoreOperation& operation, unsigned workers);
    ~ParallelStore();
    ParallelStore(const ParallelStore&) = delete;
    ParallelStore& operator=(const ParallelStore&) = delete;

    // Stores from the operation's current entry to the end; throws what the
    // one-by-one store throws.
    void run();

private:
    struct Pipe;
    class Job;

    void dispatch(StoreOperation::Position position, bool first, int changedReads = 0);
    std::unique_ptr<Pipe> takePipe();
    void givePipeBack(std::unique_ptr<Pipe> pipe);
    void settle(Job& job);
    void settleFailure(Job& job);
    void reportProgress();
    void discard(Job& job);

    StoreOperation& operation_;
    std::mutex pipesLock_;
    std::vector<std::unique_ptr<Pipe>> idlePipes_;
    size_t window_;
    ULONGLONG lastReport_ = 0;
    // Last: its threads end before anything they use goes.
    OrderedWorkers workers_;
};
