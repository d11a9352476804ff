#include "StorageServices.h"

#include <atomic>
#include <stdexcept>

namespace {
std::atomic<StorageServices*> installed{nullptr};
}

void setStorageServices(StorageServices* services) {
    installed.store(services);
}

std::shared_ptr<Device> createTargetDevice() {
    StorageServices* services = installed.load();
    return services ? services->createTargetDevice() : nullptr;
}

std::shared_ptr<Device> createLocalCacheDevice() {
    StorageServices* services = installed.load();
    return services ? services->createLocalCacheDevice() : nullptr;
}

CString getStorageUserName() {
    StorageServices* services = installed.load();
    return services ? services->getStorageUserName() : CString();
}

StorageDeviceInfo queryStorageDevice(const std::shared_ptr<Device>& device, const CString& profile,
                                     IBackupHandlerEvents* sink) {
    StorageServices* services = installed.load();
    if (!services) throw std::runtime_error("no device query is installed");
    return services->queryDevice(device, profile, sink);
}
