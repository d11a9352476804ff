#include "GetStoredItemsListOperation.h"

#include "StorageInfoOperation.h"
#include "platform/FileTime.h"

namespace backup {

GetStoredItemsListOperation::GetStoredItemsListOperation(std::shared_ptr<Device> device, const CString& profile)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()) {}

void GetStoredItemsListOperation::execute() {
    if (sink) sink->onProgress(u"%TOTAL%", 0, 100);
    items.clear();
    if (const CachedStorageInfo loader = StorageInfoOperation::GetCached(device, profile, sink, false))
        loader->listStoredItems(items);
}

std::any GetStoredItemsListOperation::getResult() {
    return std::any(items);
}

}  // namespace backup
