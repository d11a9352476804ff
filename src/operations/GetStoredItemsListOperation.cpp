#include "GetStoredItemsListOperation.h"

#include <vector>

#include "StorageInfoOperation.h"
#include "backup/DamagedIndexError.h"
#include "platform/time/FileTime.h"

namespace backup {

GetStoredItemsListOperation::GetStoredItemsListOperation(std::shared_ptr<Device> device, const CString& profile)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()) {}

void GetStoredItemsListOperation::execute() {
    if (sink) sink->onProgress(u"%TOTAL%", 0, 100);
    items.clear();
    std::vector<UnaskedIcon> unasked;
    if (const CachedStorageInfo loader = StorageInfoOperation::GetCached(device, profile, sink, false)) {
        // The restore page tells a storage it cannot read from an empty one.
        if (loader->lastLoadState() == StorageInfoOperation::LoadState::Damaged) throw Index::DamagedIndexError();
        loader->listStoredItems(items, &unasked);
    }
    // Asked without the hold: the desktop may wait for the UI thread, and
    // that thread waits for every hold when it drops the cache.
    StorageInfoOperation::askForIcons(items, unasked);
}

std::any GetStoredItemsListOperation::getResult() {
    return std::any(items);
}

}  // namespace backup
