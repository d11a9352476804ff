#include "StorableItemFactory.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "FileChunk.h"

namespace {

struct Registry {
    std::shared_mutex lock;
    std::map<DWORD, StorableItemMaker> makers;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

StorableItem* createStorableItem(DWORD type, BackupStorageInfo* storage, bool parentIsRoot) {
    if (type == ChunkType) return new FileChunk;
    StorableItemMaker maker;
    {
        std::shared_lock lock(registry().lock);
        const auto found = registry().makers.find(type);
        if (found == registry().makers.end()) return nullptr;
        maker = found->second;
    }
    return maker(storage, parentIsRoot);
}

void registerStorableItemType(DWORD type, StorableItemMaker maker) {
    std::unique_lock lock(registry().lock);
    if (maker)
        registry().makers[type] = std::move(maker);
    else
        registry().makers.erase(type);
}
