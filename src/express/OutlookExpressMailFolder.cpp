#include "OutlookExpressMailFolder.h"

#include <stdexcept>

#include "operations/ChunkOperation.h"
#include "outlook/MailItemUnavailable.h"

namespace Outlook {

void OutlookExpressMailFolder::serialize(Serializer* serializer) {
    if (!serializer) throw std::runtime_error("[ OutlookExpressMailFolder::serialize ] serializer pointer is NULL");
    serializer->ioString(fileName);
    serializer->ioString(subitemName);
    serializer->ioInt64(size);
    serializer->ioInt64(lastWriteTime);
    FileChunk* chain = chunk.release();
    try {
        serializeChunkChain(*serializer, chain);
    } catch (...) {
        chunk.reset(chain);
        throw;
    }
    chunk.reset(chain);
}

void OutlookExpressMailFolder::setInfo(const CString& file, const CString& folderPath, const FILETIME& time,
                                       int64_t newSize) {
    fileName = file;
    subitemName = folderPath;
    path = folderPath;
    lastWriteTime = time;
    size = newSize;
}

void OutlookExpressMailFolder::forEachChunk(ChunkOperation* operation, iterator) {
    if (processed || !chunk) return;
    processed = true;
    operation->processChunk(chunk.get(), this);
}

void OutlookExpressMailFolder::backup(BackupOperation*, iterator) {
    throwMailItemUnavailable("OutlookExpressMailFolder::backup");
}

void OutlookExpressMailFolder::restore(RestoreOperation*, iterator) {
    throwMailItemUnavailable("OutlookExpressMailFolder::restore");
}

bool OutlookExpressMailFolder::update(iterator) {
    throwMailItemUnavailable("OutlookExpressMailFolder::update");
}

}  // namespace Outlook
