#pragma once
// One identity of the old mail client as its files lie on disk: its user
// name and store folder from the registry and, unless told to skip them, the
// folder files (".dbx") of that folder that hold messages, leaving out
// deleted folders and every folder below them.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/text/CString.h"

namespace OutlookX {

struct FolderFileEntry {
    // The file name without its extension.
    CString title;
    CString path;
};

class COutlookExpressIdentity {
public:
    // Throws std::runtime_error when the identity's registry values cannot be
    // read, std::overflow_error or std::out_of_range when its store root
    // expands too long, empty or to no absolute path.
    COutlookExpressIdentity(const CString& id, bool skipScanFiles);

    const CString& GetUserName() const { return userName; }
    const CString& GetId() const { return id; }
    // Ends with "/" or "\".
    const CString& GetStoreRoot() const { return storeRoot; }
    const std::vector<FolderFileEntry>& GetFolderFiles() const { return folderFiles; }

    // A file not marked deleted and not below a deleted folder; without
    // `deletedCheck` its class must also mark a message folder. Throws
    // BackupError for a file that cannot be opened.
    bool CheckFolder(const CString& path, bool deletedCheck) const;

private:
    void PopulateContainer();
    void ReadRegistryFields();
    std::vector<uint32_t> FindDeletedFolders() const;
    void CollectExcludedFolders();
    // Folder id to parent id for each named folder of the store's
    // "Folders.dbx"; a damaged file gives the folders read before the damage.
    std::map<uint32_t, uint32_t> ReadFolderParents() const;

    std::vector<uint32_t> excludedFolders;
    bool SkipScanFiles;
    std::vector<FolderFileEntry> folderFiles;
    CString userName;
    CString id;
    CString storeRoot;
};

}  // namespace OutlookX
