/*
 * Sends one IOCTL_STORAGE_QUERY_PROPERTY standard query for the device property, writing the
 * answer into the caller's descriptor.
 */
#include "StorageDeviceQuery.h"

#include <cstring>

namespace Util {

BOOL QueryStorageDeviceDescriptor(HANDLE volume, STORAGE_DEVICE_DESCRIPTOR* descriptor) {
    STORAGE_PROPERTY_QUERY query;
    // The query is zeroed so that every field not set below, such as its additional parameters, is
    // empty.
    std::memset(&query, 0, sizeof query);
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    DWORD bytes = 0;
    return DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor, descriptor->Size,
                           &bytes, nullptr);
}

}  // namespace Util
