#include "DeviceType.h"

#include <new>

#include "SmartHandle.h"
#include "StorageDeviceQuery.h"
#include "StringUtils.h"
#include "platform/devices/Drives.h"
#include "platform/files/FileApi.h"
#include "platform/process/Accounts.h"
#include "platform/process/OsProfile.h"
#include "platform/text/TextTranslator.h"

namespace Util {
namespace {

constexpr DWORD kDescriptorBufferSize = 551;

// A fixed drive on USB or FireWire is an external disk. A drive that cannot
// be asked is taken for an internal one by an administrator; anyone else
// takes only C for internal. The 9x family names the volume by the path.
DeviceType fixedDriveType(char16_t letter, const CString& path) {
    const char16_t volumeName[] = {u'\\', u'\\', u'.', u'\\', letter, u':', 0};
    const char16_t* name = platform::osProfile().ntFamily ? volumeName : path.GetString();
    SmartHandle<HANDLE, &CloseHandle> volume(
        CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!volume.isInvalid()) {
        alignas(STORAGE_DEVICE_DESCRIPTOR) BYTE buffer[kDescriptorBufferSize] = {};
        auto* descriptor = new (buffer) STORAGE_DEVICE_DESCRIPTOR{};
        descriptor->Size = kDescriptorBufferSize;
        if (QueryStorageDeviceDescriptor(volume, descriptor))
            return descriptor->BusType == BusTypeUsb || descriptor->BusType == BusType1394 ? DEVICE_EXTERNAL
                                                                                           : DEVICE_HDD;
    }
    if (IsUserAnAdmin()) return DEVICE_HDD;
    return letter == u'C' || letter == u'c' ? DEVICE_HDD : DEVICE_EXTERNAL;
}

DeviceType fromDriveKind(UINT kind, char16_t letter, const CString& path) {
    switch (kind) {
        case DRIVE_REMOVABLE: return DEVICE_EXTERNAL;
        case DRIVE_FIXED: return letter ? fixedDriveType(letter, path) : DEVICE_HDD;
        case DRIVE_REMOTE: return DEVICE_NETWORK;
        case DRIVE_CDROM: return DEVICE_CDDVD;
        case DRIVE_RAMDISK: return DEVICE_RAM;
        default: return DEVICE_OTHER;
    }
}

bool isBelow(const CString& path, const CString& folder) {
    return path == folder || folder == u"/" || startsWith(path, folder + u"/");
}

// The kind of the lettered drive whose mount point holds the path (the
// deepest one), else of whatever volume holds it (a fixed volume without a
// letter cannot be opened, so it counts as a fixed disk).
DeviceType kindOfNativePath(const CString& path) {
    const platform::drives::Drive* best = nullptr;
    const auto drives = platform::drives::driveTable();
    for (const auto& drive : drives)
        if (isBelow(path, drive.volume.mountPoint) &&
            (!best || drive.volume.mountPoint.GetLength() > best->volume.mountPoint.GetLength()))
            best = &drive;
    if (best) return fromDriveKind(best->volume.kind, best->letter, path);
    const auto volume = platform::drives::volumeHolding(platform::drives::ScanSources{}, path);
    return volume ? fromDriveKind(volume->kind, 0, path) : DEVICE_OTHER;
}

}  // namespace

DeviceType GetDeviceType(const CString& path) {
    if (path.GetLength() > 3 && startsWith(path, u"\\\\")) return DEVICE_NETWORK;
    if (startsWith(path, u"ftp:")) return DEVICE_FTP;
    if (path.GetLength() >= 2 && path[1] == u':') {
        const char16_t root[] = {path[0], u':', u'\\', 0};
        return fromDriveKind(GetDriveTypeW(root), path[0], path);
    }
    if (startsWith(path, u"/")) return kindOfNativePath(path);
    return DEVICE_OTHER;
}

CString GetDeviceTypeName(DeviceType type) {
    static const char16_t* const keys[] = {u"DeviceExternal", u"DeviceExternal", u"DeviceHDD", u"DeviceCDDVD",
                                           u"DeviceRAM",      u"DeviceFTP",      u"DeviceNetwork"};
    const int index = (type >= DEVICE_OTHER && type <= DEVICE_NETWORK) ? type : DEVICE_OTHER;
    return platform::translateText(keys[index]);
}

}  // namespace Util
