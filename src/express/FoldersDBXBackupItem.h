#pragma once
// Restores an identity's stored "Folders.dbx" into a temporary file and
// turns it into a map from each folder's message file name to the folder's
// path below the identity.
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "DbxFileItem.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

struct FolderRecord {
    int32_t index = 0;
    CString name;
    // Empty for a folder without a message file.
    CString fileName;
};

// Keyed by the file name as written, case-sensitively.
using FoldersMap = std::map<CString, OEFolderPath>;

class FoldersDBXBackupItem : public DbxFileItem {
public:
    FoldersDBXBackupItem(BackupStorageInfo* storage, const CString& identityName, FileChunk* storedData)
        : DbxFileItem(storage, identityName, storedData) {}

    void restore(RestoreOperation* operation, iterator record) override;
    // Reads the restored file into the folder map; a damaged file throws
    // CEasyException "ErrFailedParseDBXFile" before the owner is told.
    void restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) override;

    // Empty until the file is restored.
    std::shared_ptr<FoldersMap> GetFoldersMap() const { return foldersMap; }
    // Fills the folder tree from the file at `path`.
    void BuildFoldersMap(const CString& path);

private:
    void buildPaths();
    void walk(int32_t parent, const OEFolderPath& path, std::set<int32_t>& visited);

    // By parent index; the folders of one parent in file order.
    std::multimap<int32_t, FolderRecord> folderTree;
    std::shared_ptr<FoldersMap> foldersMap = std::make_shared<FoldersMap>();
};

}  // namespace OutlookX
