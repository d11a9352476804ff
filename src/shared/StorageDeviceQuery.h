#pragma once
// The storage query on a volume handle that tells which bus a drive hangs on.
#include "platform/devices/DeviceIo.h"

namespace Util {

// Asks the volume (opened "\\.\X:" for reading, with read and write sharing)
// for its storage device descriptor. The caller sets the buffer's Size to the
// bytes it holds; at most that many are written.
BOOL QueryStorageDeviceDescriptor(HANDLE volume, STORAGE_DEVICE_DESCRIPTOR* descriptor);

}  // namespace Util
