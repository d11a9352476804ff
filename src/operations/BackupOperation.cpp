#include "BackupOperation.h"

BackupOperation::BackupOperation(std::shared_ptr<Device> device, const CString& profile,
                                 const std::vector<CString>& selectedPaths, bool verify, bool compress,
                                 const CString& cipher, const CString& password, std::unique_ptr<BackupFilter> filter)
    : StoreOperation(std::move(device), profile, static_cast<int>(selectedPaths.size()), verify, compress, cipher,
                     password),
      filter(std::move(filter)),
      selectedPaths(selectedPaths) {
    itemNames = &this->selectedPaths;
}

void BackupOperation::collectPreviousChunks(FileChunk* chunk) {
    if (!chunk || !device || device->getDeleteMode() != 2) return;
    // A chunk that never reached a medium names no file.
    for (; chunk; chunk = chunk->next)
        if (chunk->hasStoredFile()) previousChunks.emplace(chunk->location.mediumLabel, chunk->location);
}
