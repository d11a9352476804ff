/*
 * Finds the first drive letter that can hold a portable installation: removable drives qualify at
 * once, and fixed drives only when a storage-property query on their volume reports a USB or 1394
 * bus. The query's answer goes into a byte vector that is trimmed to what the device wrote. Fields
 * are then copied out of it by offset, but only when they lie wholly inside it.
 */
#include "PortableDrive.h"

#include <cstddef>
#include <cstring>

#include "platform/devices/DeviceIo.h"
#include "platform/devices/Drives.h"

namespace assist {
namespace {

// The room the query's answer gets: a descriptor with its vendor, product and
// serial strings.
constexpr DWORD kDescriptorBufferSize = 551;

template <class T>
bool fieldOf(const std::vector<BYTE>& buffer, size_t offset, T& value) {
    // A field that does not fit in the bytes written is not read; for example, a 4-byte field at
    // offset 28 in a 30-byte answer fails.
    if (offset + sizeof(T) > buffer.size()) return false;
    std::memcpy(&value, buffer.data() + offset, sizeof(T));
    return true;
}

}  // namespace

char16_t FindPortableDrive() {
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const char16_t root[] = {letter, u':', u'\\', 0};
        const UINT type = GetDriveTypeW(root);
        // The || stops early, so only fixed drives have their volume opened.
        if (type == DRIVE_REMOVABLE || (type == DRIVE_FIXED && OpenVolumeAndGetBusType(letter))) return letter;
    }
    return 0;
}

bool OpenVolumeAndGetBusType(char16_t letter) {
    const char16_t path[] = {u'\\', u'\\', u'?', u'\\', letter, u':', 0};
    HANDLE volume =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) return false;
    std::vector<BYTE> descriptor(kDescriptorBufferSize);
    const bool asked = GetDriveBusType(volume, descriptor);
    // The handle is closed before the answer is parsed, whether or not the query worked.
    CloseHandle(volume);
    STORAGE_BUS_TYPE bus = BusTypeUnknown;
    return asked && fieldOf(descriptor, offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType), bus) &&
           (bus == BusTypeUsb || bus == BusType1394);
}

bool GetDriveBusType(HANDLE volume, std::vector<BYTE>& descriptor) {
    const DWORD size = static_cast<DWORD>(descriptor.size());
    // The buffer must reach at least the DeviceType field, so that the size stored in the Size
    // field before it lies inside the buffer.
    if (size < offsetof(STORAGE_DEVICE_DESCRIPTOR, DeviceType)) return false;
    std::memcpy(descriptor.data() + offsetof(STORAGE_DEVICE_DESCRIPTOR, Size), &size, sizeof size);
    STORAGE_PROPERTY_QUERY query{StorageDeviceProperty, PropertyStandardQuery, {0}};
    DWORD written = 0;
    if (!DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(), size, &written,
                         nullptr))
        return false;
    // Only what the device wrote is its answer.
    descriptor.resize(written);
    return true;
}

}  // namespace assist
