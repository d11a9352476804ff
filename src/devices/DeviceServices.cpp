/*
 * Adapts the device factory's free functions to the StorageServices interface;
 * installDeviceServices registers one function-local static adapter, so the pointer handed to
 * setStorageServices stays valid for the program's life.
 */
#include "DeviceServices.h"

#include "DeviceFactory.h"
#include "operations/StorageServices.h"

namespace {

class FactoryStorageServices : public StorageServices {
public:
    std::shared_ptr<Device> createTargetDevice() override { return CreateTargetDevice(); }
    std::shared_ptr<Device> createLocalCacheDevice() override { return CreateLocalCacheDevice(); }
    CString getStorageUserName() override { return GetStorageUserName(); }
};

}  // namespace

void installDeviceServices() {
    static FactoryStorageServices services;
    setStorageServices(&services);
}
