#pragma once
// The file-system items of a storage (records "file", "fldr", "filV",
// "ftyp") held as a forest by path. Every storage view embeds one; the file
// backup area provides it through the factory below.
#include <functional>
#include <memory>

#include "FileStorageIndex.h"
#include "platform/text/CString.h"

class BackupStorageInfo;
class BackupOperation;
class ChunkOperation;

class FileForestManager {
public:
    using iterator = Index::FileStorageIndex::iterator;

    virtual ~FileForestManager() = default;
    // Backs up a selection without a top-level record of its own, and the
    // whole file-type collection "||///FTC/|*".
    virtual bool addFolderRecord(const CString& selectedPath, BackupOperation* operation) = 0;
    // Backs up a selection whose "fldr", "file" or "filV" record exists.
    virtual bool addRecord(const CString& selectedPath, const iterator& record, BackupOperation* operation) = 0;
    // Deletes the stored data of a "fldr", "ftyp", "filV" or "file" record.
    // The operation is the delete operation, as the chunk operation it is.
    virtual bool build(const iterator& record, ChunkOperation* operation) = 0;
};

using FileForestFactory = std::function<std::unique_ptr<FileForestManager>(BackupStorageInfo* storage)>;

// Installed once by the file backup area; an empty factory removes it.
void setFileForestFactory(FileForestFactory factory);
// The forest of a new view; null while no factory is installed.
std::unique_ptr<FileForestManager> createFileForest(BackupStorageInfo* storage);
