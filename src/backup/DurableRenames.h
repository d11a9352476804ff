#pragma once
// Restored files wait here, complete and closed beside the files they
// restore, until their data is on the disk: one flush makes a whole batch of
// them durable, and only then does each take its name. So no name ever
// points at data a power loss could still take, while many small files cost
// one flush per batch instead of one each. The batches are flushed and
// renamed on a thread of their own, so the restore goes on meanwhile; the
// threads that restore share one.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "RealtimeFileLock.h"
#include "RestoreSiblings.h"
#include "platform/errors/LastError.h"
#include "platform/text/CString.h"
#include "shared/FolderMaker.h"

class DurableRenames {
public:
    // A closed sibling and the name it is to take, both in `folder` (a
    // native path), which is reached again through `folders` below `root`
    // (Util::FolderMaker::open): never through a link put there meanwhile.
    struct Placement {
        std::shared_ptr<Util::FolderMaker> folders;
        CString root;
        CString folder;
        CString sibling;
        CString target;
        uint64_t bytes = 0;
        // Held until the sibling's name is gone.
        std::unique_ptr<RealtimeFileLock> siblingLock;
        // The run the sibling is counted in until its name is gone.
        std::shared_ptr<RestoreSiblings> siblings;
        // Set when its batch was flushed: it took its name, or `error` says
        // why not (the sibling is then removed and the name keeps what it had).
        bool placed = false;
        DWORD error = ERROR_SUCCESS;
    };

    // A batch is flushed once `files` files or `bytes` bytes wait.
    DurableRenames(size_t files, uint64_t bytes);
    // Siblings still waiting are removed: their names keep what they had.
    ~DurableRenames();
    DurableRenames(const DurableRenames&) = delete;
    DurableRenames& operator=(const DurableRenames&) = delete;

    void add(std::shared_ptr<Placement> placement);
    // Flushes and places everything added; the results are in the
    // placements when it returns. Nothing is added afterwards.
    void placeAll();

private:
    bool batchFull() const { return waiting_.size() >= files_ || waitingBytes_ >= bytes_; }
    void flushBatches();
    static void place(const std::vector<std::shared_ptr<Placement>>& batch);

    const size_t files_;
    const uint64_t bytes_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<Placement>> waiting_;
    uint64_t waitingBytes_ = 0;
    // placeAll: the flusher places the rest and ends.
    bool closing_ = false;
    // The destructor: the flusher ends after the batch it is placing.
    bool dropping_ = false;
    // Started with the first full batch.
    std::thread flusher_;
};
