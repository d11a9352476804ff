/*
 * Holds a replaced chunk chain until its successor is stored, then gives the old chain to the run.
 */
#include "OutlookExpressBackupSubitem.h"

#include "operations/BackupOperation.h"

namespace Outlook {

bool OutlookExpressBackupSubitem::isStored() {
    // A replacement chain that still lacks its hash is the only case that counts as not stored.
    return !superseded_ || !chunk || !chunk->md5Hash.IsEmpty();
}

void OutlookExpressBackupSubitem::storeToIndex(iterator) {
    if (!superseded_ || !isStored()) return;
    if (backupRun_) backupRun_->collectPreviousChunks(superseded_.get());
    superseded_.reset();
}

void OutlookExpressBackupSubitem::replaceChunk(BackupOperation* operation, FileChunk* added) {
    superseded_ = std::move(chunk);
    chunk.reset(added);
    backupRun_ = operation;
}

}  // namespace Outlook
