/*
 * Keeps the installed storage services and device query in two atomic pointers, so installing on
 * one thread and calling on another never reads a half-written pointer. Each free function loads
 * its pointer once and forwards the call to it. When nothing is installed, the services functions
 * return null or an empty name, and the query falls back to a function-local DeviceInfoQuery. The
 * installer keeps ownership of what it installs.
 */
#include "StorageServices.h"

#include <atomic>

#include "GetDeviceInfoOperation.h"

namespace {
std::atomic<StorageServices*> installed{nullptr};
std::atomic<StorageDeviceQuery*> installedQuery{nullptr};
}  // namespace

void setStorageServices(StorageServices* services) {
    installed.store(services);
}

void setStorageDeviceQuery(StorageDeviceQuery* query) {
    installedQuery.store(query);
}

std::shared_ptr<Device> createTargetDevice() {
    // Loaded once, so the null test and the call both see the same pointer value.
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
    // Built on first use and kept for the whole process; it is used only while no query is
    // installed.
    static backup::DeviceInfoQuery ownQuery;
    StorageDeviceQuery* query = installedQuery.load();
    return (query ? query : &ownQuery)->queryDevice(device, profile, sink);
}
