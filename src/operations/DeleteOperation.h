#pragma once
// Deletes chosen items from the profile's storage together with their chunk
// files. The index is saved before any chunk file goes: a chunk file without
// a record only wastes room, a record without its chunk file is lost data.
#include <map>
#include <vector>

#include "ChunkOperation.h"
#include "OperationType.h"
#include "backup/FileChunk.h"

class DeleteOperation : public ChunkOperation {
public:
    // items: stored paths (item keys or special paths).
    DeleteOperation(std::shared_ptr<Device> device, const CString& profile, std::vector<CString> items);

    void execute() override;
    int getOperationType() override { return OperationDelete; }
    void processChunk(FileChunk* chunk, BackupItem* item) override;

private:
    // One more attempt when the first fails.
    bool saveIndex();
    void removeChunkFiles();
    // The storage holds no item any more: its index and icons go too.
    void removeEmptyStorage();

    struct StoredFile {
        CString fileName;
        CString itemPath;
    };

    std::vector<CString> items;
    // Every chunk file of the deleted items by medium label, with the item's
    // path.
    std::multimap<CString, StoredFile> filesByLabel;
};
