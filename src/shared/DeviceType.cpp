#include "DeviceType.h"

#include "StringUtils.h"
#include "platform/Drives.h"
#include "platform/TextTranslator.h"

namespace Util {
namespace {

DeviceType fromDriveKind(UINT kind) {
    switch (kind) {
        case DRIVE_REMOVABLE: return DEVICE_EXTERNAL;
        case DRIVE_FIXED: return DEVICE_HDD;  // USB disks count as removable in the drive table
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
// deepest one), else of whatever volume holds it.
DeviceType kindOfNativePath(const CString& path) {
    const platform::drives::Drive* best = nullptr;
    const auto drives = platform::drives::driveTable();
    for (const auto& drive : drives)
        if (isBelow(path, drive.volume.mountPoint) &&
            (!best || drive.volume.mountPoint.GetLength() > best->volume.mountPoint.GetLength()))
            best = &drive;
    if (best) return fromDriveKind(best->volume.kind);
    const auto volume = platform::drives::volumeHolding(platform::drives::ScanSources{}, path);
    return volume ? fromDriveKind(volume->kind) : DEVICE_OTHER;
}

}  // namespace

DeviceType GetDeviceType(const CString& path) {
    if (path.GetLength() > 3 && startsWith(path, u"\\\\")) return DEVICE_NETWORK;
    if (startsWith(path, u"ftp:")) return DEVICE_FTP;
    if (path.GetLength() >= 2 && path[1] == u':') {
        const char16_t root[] = {path[0], u':', u'\\', 0};
        return fromDriveKind(GetDriveTypeW(root));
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
