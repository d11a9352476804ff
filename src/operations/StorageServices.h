#pragma once
// What the operations need of the storage devices area (the device of the
// current target, the local cache device, the user whose storage folders the
// program works on), installed by the devices area, and the device query
// (whether a storage exists on a device). While no services are installed
// there is no target, no cache and no user name; while no query is installed
// the program's own (backup::DeviceInfoQuery) answers.
#include <memory>

#include "backup/Device.h"
#include "platform/text/CString.h"

class IBackupHandlerEvents;

// What a device query found on a device.
struct StorageDeviceInfo {
    bool storageExists = false;
    StorageFormat format = NotDetected;
};

class StorageServices {
public:
    virtual ~StorageServices() = default;
    // The device of the current profile's backup target.
    virtual std::shared_ptr<Device> createTargetDevice() = 0;
    // The disk device on the program's local cache folder for the current
    // target.
    virtual std::shared_ptr<Device> createLocalCacheDevice() = 0;
    virtual CString getStorageUserName() = 0;
};

class StorageDeviceQuery {
public:
    virtual ~StorageDeviceQuery() = default;
    // Opens the device silently and looks for the profile's storage. May
    // throw what opening the device throws.
    virtual StorageDeviceInfo queryDevice(const std::shared_ptr<Device>& device, const CString& profile,
                                          IBackupHandlerEvents* sink) = 0;
};

// The services must outlive their installation; null removes them (for the
// query: restores the program's own).
void setStorageServices(StorageServices* services);
void setStorageDeviceQuery(StorageDeviceQuery* query);

// Null or empty while no services are installed.
std::shared_ptr<Device> createTargetDevice();
std::shared_ptr<Device> createLocalCacheDevice();
CString getStorageUserName();
StorageDeviceInfo queryStorageDevice(const std::shared_ptr<Device>& device, const CString& profile,
                                     IBackupHandlerEvents* sink);
