#pragma once
// The kind of place a storage lives on, as the UI names it.
#include "platform/text/CString.h"

enum DeviceType {
    DEVICE_OTHER = 0,
    DEVICE_EXTERNAL = 1,  // removable or external (USB) disk
    DEVICE_HDD = 2,       // fixed disk
    DEVICE_CDDVD = 3,
    DEVICE_RAM = 4,
    DEVICE_FTP = 5,
    DEVICE_NETWORK = 6,
};

namespace Util {

// "\\server\share..." is a network share and "ftp:..." an FTP server without
// asking anything; a drive text ("E:\...") is its drive's kind, and a native
// path the kind of the drive or volume holding it. A fixed drive is asked
// for its storage bus: USB or FireWire make it external.
DeviceType GetDeviceType(const CString& path);

// The dictionary text naming the kind.
CString GetDeviceTypeName(DeviceType type);

}  // namespace Util
