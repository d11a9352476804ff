#pragma once
// One backup run of the current user's selection. Items register what they
// must store through the store operation it derives from (addChunk, under
// the item the scan is at), hand over the chunk chains their new copies
// supersede (collectPreviousChunks), and ask its filter about every file.
// The run's time stamp (getCreated) is the time of the versions it stores.
#include <map>
#include <memory>
#include <vector>

#include "BackupFilter.h"
#include "StoreOperation.h"
#include "backup/FileChunk.h"

class BackupOperation : public StoreOperation {
public:
    // Item index i is selectedPaths[i]; the filter may be null (every file).
    BackupOperation(std::shared_ptr<Device> device, const CString& profile, const std::vector<CString>& selectedPaths,
                    bool verify, bool compress, const CString& cipher, const CString& password,
                    std::unique_ptr<BackupFilter> filter);

    int getOperationType() override { return OperationBackup; }

    // Remembers the stored files of a superseded chain for deletion after
    // the run, on devices that delete single files; null is ignored.
    void collectPreviousChunks(FileChunk* chunk);

    std::unique_ptr<BackupFilter> filter;

protected:
    std::vector<CString> selectedPaths;
    // By medium label: the stored files waiting to be deleted.
    std::multimap<CString, FileChunk::Location> previousChunks;
};
