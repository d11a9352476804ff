#pragma once
// Chunk files are never deleted under a reader. On a device with local paths
// a reader of one user's storage (a restore, from before it opens the index
// until it has read its last chunk file) holds a shared lock on the file
// "brimvel.readers" in the user's storage folder. A backup deletes superseded
// and orphaned chunk files only while it holds that lock exclusively, which it
// tries for once, without waiting: while someone reads, the files stay for the
// orphan removal of a later backup, and readers that come later wait until
// the deleting is done. The locks belong to the open file, so readers in this
// process and in others count alike, and the kernel lets go of them however
// the holder ends. The writers' lock (StorageLock) is another file: a reader
// never keeps a backup from running.
//
// Disc sets and FTP cannot hold the lock: their readers take none and their
// backups delete as they always did.
#include <memory>

#include "platform/text/CString.h"

class Device;

namespace platform {
class InterProcessLock;
}

class ChunkReadersLock {
public:
    enum class Kind { Reading, Deleting };

    // The device must be open and the user's storage folder made. Reading
    // waits while a backup deletes; a marker that cannot be made (a storage
    // the reader may not write) is read without a lock. Deleting never waits.
    // Throws CriticalMediaError where the user's storage folder is no longer
    // the one the device checked (Device::checkStorageFolders).
    ChunkReadersLock(const std::shared_ptr<Device>& device, const CString& user, Kind kind);
    ~ChunkReadersLock();
    ChunkReadersLock(const ChunkReadersLock&) = delete;
    ChunkReadersLock& operator=(const ChunkReadersLock&) = delete;

    // Whether chunk files may be deleted now: this hold is exclusive, or the
    // device cannot lock. A writer that could not tell leaves them.
    bool mayDelete() const { return mayDelete_; }

private:
    std::unique_ptr<platform::InterProcessLock> lock_;
    bool mayDelete_ = true;
};
