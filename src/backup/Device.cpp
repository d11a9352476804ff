/*
 * Tells disc devices from folder devices, and gives a default name listing that takes the names
 * out of the full file listing.
 */
#include "Device.h"

bool isDiscDevice(const Device& device) {
    return device.isMultiDisk();
}

bool isFolderDevice(const Device& device) {
    return device.hasLocalPath() && !device.isMultiDisk();
}

bool Device::listFileNames(std::vector<CString>& out, const StorageLocation& location) {
    std::vector<StoredFileEntry> entries;
    if (!listFiles(entries, location)) return false;
    for (StoredFileEntry& entry : entries) out.push_back(std::move(entry.name));
    return true;
}
