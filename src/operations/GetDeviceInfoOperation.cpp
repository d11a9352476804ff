/*
 * Fills a DeviceInfo for one device and profile. execute opens the device and, with a medium
 * present, reads the storage format and whether the profile has a storage there; getResult hands
 * out a copy. query runs an operation inline on the caller's thread, and DeviceInfoQuery turns its
 * answer into a StorageDeviceInfo.
 */
#include "GetDeviceInfoOperation.h"

#include "platform/time/FileTime.h"

namespace backup {

GetDeviceInfoOperation::GetDeviceInfoOperation(std::shared_ptr<Device> device, const CString& profile, bool closeAfter)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()), closeAfter(closeAfter) {
    info.device = this->device;
    info.user = profile;
}

void GetDeviceInfoOperation::execute() {
    // No device, no medium or a failed open leaves the defaults: no medium, no user storage,
    // format NotDetected.
    if (!device || !device->isMediaPresent() || !openDevice(device)) return;
    info.mediaPresent = device->isMediaPresent();
    if (info.mediaPresent) {
        info.storageFormat = device->getStorageFormat();
        info.hasUserStorage = device->hasUserStorage(profile);
    }
    if (closeAfter) device->close(nullptr, true, false);
}

std::any GetDeviceInfoOperation::getResult() {
    return std::any(info);
}

GetDeviceInfoOperation::DeviceInfo GetDeviceInfoOperation::query(std::shared_ptr<Device> device, const CString& user,
                                                                 IBackupHandlerEvents* sink, int silent) {
    // closeAfter is false, so the device stays open for the calling operation.
    GetDeviceInfoOperation operation(std::move(device), user, false);
    operation.sink = sink;
    operation.silent = silent;
    operation.execute();
    return std::any_cast<DeviceInfo>(operation.getResult());
}

StorageDeviceInfo DeviceInfoQuery::queryDevice(const std::shared_ptr<Device>& device, const CString& profile,
                                               IBackupHandlerEvents* sink) {
    const GetDeviceInfoOperation::DeviceInfo info = GetDeviceInfoOperation::query(device, profile, sink, 1);
    // The format, kept as an int, is cast back to StorageFormat.
    return {info.hasUserStorage, static_cast<StorageFormat>(info.storageFormat)};
}

}  // namespace backup
