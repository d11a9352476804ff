#pragma once
// Reads the stored files of one medium back on several threads at once and
// checks each against the digests its chunk recorded; the operation's
// thread takes the results in order and stops at the first that differs.
#include "OrderedWorkers.h"
#include "StoreOperation.h"

class ParallelVerify {
public:
    ParallelVerify(StoreOperation& operation, unsigned workers);
    ParallelVerify(const ParallelVerify&) = delete;
    ParallelVerify& operator=(const ParallelVerify&) = delete;

    // False when a stored file differs from what was written; throws what
    // reading it threw.
    bool run();

private:
    class Job;

    void reportProgress();

    StoreOperation& operation_;
    size_t window_;
    ULONGLONG lastReport_ = 0;
    // Last: its threads end before anything they use goes.
    OrderedWorkers workers_;
};
