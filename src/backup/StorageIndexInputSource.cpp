/*
 * Reads byte ranges of an index file after checking them against the file's size.
 */
#include "StorageIndexInputSource.h"

StorageIndexInputSource::~StorageIndexInputSource() {
    if (owns_) delete index_;
}

bool StorageIndexInputSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    const uint64_t size = getSize();
    // Compared as size - offset so a huge length cannot overflow offset + length.
    if (offset > size || length > size - offset) return false;
    return index_->ReadData(buffer, static_cast<DWORD>(length), offset);
}
