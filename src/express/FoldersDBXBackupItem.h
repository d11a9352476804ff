#pragma once
// Restores an identity's stored "Folders.dbx" into a temporary file and
// turns it into a map from each folder's message file name to the folder's
// path below the identity.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "DbxFileItem.h"
#include "FoldersMap.h"

class BackupInputSource;

namespace OutlookX {

struct FolderRecord {
    int32_t index = 0;
    CString name;
    // Empty for a folder without a message file.
    CString fileName;
};

class FoldersDBXBackupItem : public DbxFileItem {
public:
    // Windows Mail keeps each mail folder as a directory whose path stays
    // within MAX_PATH (260 characters), and every level takes a name and a
    // separator: no store a restore can write into nests folders deeper.
    static constexpr size_t kMaxFolderDepth = 130;

    FoldersDBXBackupItem(BackupStorageInfo* storage, const CString& identityName, FileChunk* storedData);

    void restore(RestoreOperation* operation, iterator record) override;
    // Reads the restored file into the folder map; a damaged file throws
    // CEasyException "ErrFailedParseDBXFile" before the owner is told.
    void restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) override;

    // Empty until the file is restored.
    std::shared_ptr<FoldersMap> GetFoldersMap() const { return foldersMap; }
    // Fills the folder tree from the file at `path`, or from `file`.
    void BuildFoldersMap(const CString& path);
    void BuildFoldersMap(BackupInputSource& file);
    // Walks the folder tree from the root into the folder map, each folder
    // index once, so a folder filed below itself ends the descent. A folder
    // deeper than kMaxFolderDepth throws "ErrFailedParseDBXFile".
    void BuildPaths();

private:
    [[noreturn]] void fail(const char* reason) const;

    // By parent index; the folders of one parent in file order.
    std::multimap<int32_t, FolderRecord> folderTree;
    std::shared_ptr<FoldersMap> foldersMap;
};

}  // namespace OutlookX
