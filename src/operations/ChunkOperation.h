#pragma once
// The base of the operations that visit stored chunks rather than restore
// items (re-encrypt, delete, size scan). The storage information walks its
// items, and each item hands the first chunk of every chain it owns to
// processChunk; the operation collects them and then works through them.
#include "AbstractOperation.h"

class BackupItem;

class ChunkOperation : public AbstractOperation {
public:
    // Stamped with the current system time.
    ChunkOperation(std::shared_ptr<Device> device, const CString& profile);

    virtual void processChunk(FileChunk* chunk, BackupItem* item) = 0;
};
