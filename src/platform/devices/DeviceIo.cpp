/*
 * Opens drive volumes as handles and answers the one storage query DeviceIoControl supports on
 * them. openVolume registers a VolumeObject holding the drive record found at open time.
 * DeviceIoControl checks the handle, the control code, the query and the buffers in that order,
 * and each failure sets its own last error. It then writes a descriptor built from that record.
 */
#include "platform/devices/DeviceIo.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/devices/Drives.h"
#include "platform/errors/LastError.h"

namespace platform {
namespace {

class VolumeObject : public KernelObject {
public:
    explicit VolumeObject(drives::Drive drive) : drive(std::move(drive)) {}
    const drives::Drive drive;
};

bool hasStorageDevice(const drives::Volume& volume) {
    return volume.kind == DRIVE_FIXED || volume.kind == DRIVE_REMOVABLE || volume.kind == DRIVE_CDROM;
}

int32_t fieldAt(const void* buffer, size_t offset) {
    int32_t value = 0;
    // memcpy reads the field whatever the alignment of the caller's buffer.
    std::memcpy(&value, static_cast<const BYTE*>(buffer) + offset, sizeof value);
    return value;
}

STORAGE_DEVICE_DESCRIPTOR describe(const drives::Volume& volume) {
    STORAGE_DEVICE_DESCRIPTOR d;
    // The whole structure is zeroed, so every field not set below reads as zero in the caller's
    // copy.
    std::memset(&d, 0, sizeof d);
    // Version and Size both hold the full structure size.
    d.Version = sizeof d;
    d.Size = sizeof d;
    d.DeviceType = volume.kind == DRIVE_CDROM ? kCdRomDevice : kDirectAccessDevice;
    d.RemovableMedia = volume.removableMedia ? 1 : 0;
    d.BusType = volume.bus;
    return d;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

char16_t volumeDeviceLetter(const char16_t* path) {
    const std::u16string_view text(path ? path : u"");
    // Accepts only the six-character forms \\.\X: and \\?\X:; anything else, including a trailing
    // backslash, gives 0.
    if (text.size() != 6 || !(text.starts_with(u"\\\\.\\") || text.starts_with(u"\\\\?\\")) || text[5] != u':')
        return 0;
    const char16_t letter = text[4];
    // A lower-case letter is returned as given, not folded to upper case.
    return (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z') ? letter : 0;
}

HANDLE openVolume(char16_t letter, DWORD access, DWORD disposition) {
    if (disposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto drive = drives::findDrive(letter);
    // A known drive that is not present answers ERROR_NOT_READY, and an unknown letter answers
    // ERROR_FILE_NOT_FOUND.
    if (!drive || !drives::isPresent(*drive)) {
        SetLastError(drive ? ERROR_NOT_READY : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = registerHandle(std::make_shared<VolumeObject>(std::move(*drive)), access);
    // Success also clears the last error.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

bool isVolumeHandle(HANDLE handle) {
    return handleObjectAs<VolumeObject>(handle) != nullptr;
}

}  // namespace platform

BOOL DeviceIoControl(HANDLE device, DWORD controlCode, void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                     DWORD* bytesReturned, OVERLAPPED* /*overlapped*/) {
    using namespace platform;
    // Zeroed first, so every failure reports no bytes returned.
    if (bytesReturned) *bytesReturned = 0;
    const auto volume = handleObjectAs<VolumeObject>(device);
    // A file handle is a real handle that does not support the call, so it gets
    // ERROR_INVALID_FUNCTION, not ERROR_INVALID_HANDLE.
    if (!volume) return isFileHandle(device) ? fail(ERROR_INVALID_FUNCTION) : fail(ERROR_INVALID_HANDLE);
    if (controlCode != IOCTL_STORAGE_QUERY_PROPERTY) return fail(ERROR_INVALID_FUNCTION);
    if (!inBuffer || inSize < sizeof(STORAGE_PROPERTY_QUERY)) return fail(ERROR_INVALID_PARAMETER);
    if (fieldAt(inBuffer, offsetof(STORAGE_PROPERTY_QUERY, PropertyId)) != StorageDeviceProperty ||
        fieldAt(inBuffer, offsetof(STORAGE_PROPERTY_QUERY, QueryType)) != PropertyStandardQuery)
        return fail(ERROR_NOT_SUPPORTED);
    // Volumes of other drive kinds have no storage device to describe.
    if (!hasStorageDevice(volume->drive.volume)) return fail(ERROR_INVALID_FUNCTION);
    // The buffer need only reach the DeviceType field, so the fields before it are enough; a
    // shorter buffer fails with ERROR_INSUFFICIENT_BUFFER.
    if (!outBuffer || outSize < offsetof(STORAGE_DEVICE_DESCRIPTOR, DeviceType)) return fail(ERROR_INSUFFICIENT_BUFFER);
    const STORAGE_DEVICE_DESCRIPTOR descriptor = describe(volume->drive.volume);
    // A buffer smaller than the descriptor receives its leading outSize bytes, and bytesReturned
    // holds outSize; a larger one gets the whole descriptor and its size.
    const DWORD written = std::min<DWORD>(outSize, sizeof descriptor);
    std::memcpy(outBuffer, &descriptor, written);
    if (bytesReturned) *bytesReturned = written;
    return TRUE;
}
