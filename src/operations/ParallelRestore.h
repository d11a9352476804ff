#pragma once
// Reads the chunks due from one medium on several threads at once: each
// worker reads one stored file through a read pipe of its own (digests,
// decryption, decompression) into its entry's target, while the operation's
// thread hands the entries out in order and settles each read in that same
// order, as the one-by-one restore would: digests checked, targets completed,
// failed items given up, the wrong-password question asked (one at a time).
// Progress is sent from the operation's thread. Folders, attributes and times
// stay with the restore's finishing step, after every file is in.
#include <vector>

#include "OrderedWorkers.h"
#include "RestoreOperation.h"

class ParallelRestore {
public:
    ParallelRestore(RestoreOperation& operation, unsigned workers);
    ~ParallelRestore();
    ParallelRestore(const ParallelRestore&) = delete;
    ParallelRestore& operator=(const ParallelRestore&) = delete;

    // Reads the next chunk of each entry; throws what the one-by-one restore
    // throws.
    void run(const std::vector<RestoreOperation::PendingRestore*>& entries);

private:
    class Job;

    void dispatch(RestoreOperation::PendingRestore& entry, bool first);
    void reportProgress();

    RestoreOperation& operation_;
    size_t window_;
    ULONGLONG lastReport_ = 0;
    // Last: its threads end before anything they use goes.
    OrderedWorkers workers_;
};
