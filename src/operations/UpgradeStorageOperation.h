#pragma once
// Converts an old-format storage ("index.xml" at the storage root, each
// item's data in folders named after it) in place into the current layout
// of the storage user. Stored bytes are moved, never rewritten: the chunks
// keep the compression and cipher they were written with.
//
// Only storages on folder devices can be converted; any other device is
// refused with "Error occured during format conversion" before anything is
// read.
#include "ChunkOperation.h"

class UpgradeStorageOperation : public ChunkOperation {
public:
    // The password, cipher, compression and verify settings are those a
    // re-encryption would take; the conversion rewrites no bytes and keeps
    // none of them. `upgraded` (owned by the caller) tells after execute
    // whether the storage was converted.
    UpgradeStorageOperation(std::shared_ptr<Device> device, const CString& profile, const CString& oldPassword,
                            const CString& cipher, const CString& newPassword, bool compress, bool verify,
                            bool* upgraded);

    void execute() override;
    int getOperationType() override { return 8; }
    // The conversion walks no chunks.
    void processChunk(FileChunk*, BackupItem*) override {}

    // Removes what the converted legacy items left at the storage root: their
    // digest folders and icon files, and their data folders once no file is
    // left in them. Everything else at the root stays.
    void DeleteOldFormatGarbage(const std::vector<CString>& convertedItems);

private:
    bool* upgraded_;
};
