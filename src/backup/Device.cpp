#include "Device.h"

bool isDiscDevice(const Device& device) {
    return device.isMultiDisk();
}

bool isFolderDevice(const Device& device) {
    return device.hasLocalPath() && !device.isMultiDisk();
}
