/*
 * Maps a type code to a new object. Five codes are built into a switch, and every other code goes
 * to a registry of makers filled at run time.
 */
#include "StorableItemFactory.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "BackupMetaData.h"
#include "FileChunk.h"
#include "PasswordCheckItem.h"
#include "StorageVersionControl.h"

namespace {

struct Registry {
    std::shared_mutex lock;
    std::map<DWORD, StorableItemMaker> makers;
};

// Constructed on first use, whatever order other files run their initialization in.
Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

StorableItem* createStorableItem(DWORD type, BackupStorageInfo* storage, bool parentIsRoot) {
    // Built-in codes are matched first, so a maker registered for one of them is never used.
    switch (type) {
        case ChunkType: return new FileChunk;
        case MetaDataType: return new BackupMetaData;
        case PasswordCheckType: return new PasswordCheckItem;
        case FolderVersionControlType: return new backup::FolderVersionControl(CString(), Index::FileStorageIndex::end());
        case StorageVersionControlType: return new backup::StorageVersionControl(storage);
        default: break;
    }
    StorableItemMaker maker;
    {
        std::shared_lock lock(registry().lock);
        const auto found = registry().makers.find(type);
        if (found == registry().makers.end()) return nullptr;
        // The maker is copied under the shared lock and called after it is released, so a maker
        // can itself register types without blocking on this lock.
        maker = found->second;
    }
    return maker(storage, parentIsRoot);
}

void registerStorableItemType(DWORD type, StorableItemMaker maker) {
    std::unique_lock lock(registry().lock);
    // An empty maker erases the code.
    if (maker)
        registry().makers[type] = std::move(maker);
    else
        registry().makers.erase(type);
}
