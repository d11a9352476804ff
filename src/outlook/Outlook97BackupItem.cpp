#include "Outlook97BackupItem.h"

#include "MailItemUnavailable.h"
#include "operations/ChunkOperation.h"

namespace Outlook {

Outlook97BackupItem::Outlook97BackupItem(BackupStorageInfo* storage) : OutlookBackupItem(storage) {
    path = u"///97/";
}

Outlook97BackupItem::Outlook97BackupItem(const CString& path, BackupStorageInfo* storage)
    : OutlookBackupItem(path, storage), changed(true) {}

void Outlook97BackupItem::serialize(Serializer* serializer) {
    serializer->ioInt64(size);
    serializer->ioInt64(time);
    FileChunk* chain = chunk.release();
    try {
        serializeChunkChain(*serializer, chain);
    } catch (...) {
        chunk.reset(chain);
        throw;
    }
    chunk.reset(chain);
}

void Outlook97BackupItem::initFromOldFormat(const FILETIME& lastWrite) {
    time = lastWrite;
    size = -1;
}

void Outlook97BackupItem::forEachChunk(ChunkOperation* operation, iterator) {
    if (chunk) operation->processChunk(chunk.get(), this);
}

void Outlook97BackupItem::backup(BackupOperation*, iterator) {
    throwMailItemUnavailable("Outlook97BackupItem::backup");
}

void Outlook97BackupItem::restore(RestoreOperation*, iterator) {
    throwMailItemUnavailable("Outlook97BackupItem::restore");
}

bool Outlook97BackupItem::update(iterator) {
    throwMailItemUnavailable("Outlook97BackupItem::update");
}

}  // namespace Outlook
