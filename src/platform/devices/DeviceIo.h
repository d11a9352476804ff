#pragma once
// Volumes opened as devices ("\\.\X:", or "\\?\X:") and the one control code
// the program sends them, the standard query of the storage device property,
// answered from the drive table (platform/devices/Drives.h): bus type and
// removable-media flag as sysfs gives them. Nothing in the program reads a
// raw volume, so ReadFile and WriteFile on a volume handle fail with
// ERROR_INVALID_FUNCTION.
#include <cstddef>

#include "platform/files/FileApi.h"
#include "platform/process/Handles.h"
#include "platform/text/WinTypes.h"

inline constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x2D1400;

enum STORAGE_PROPERTY_ID : int32_t { StorageDeviceProperty = 0 };
enum STORAGE_QUERY_TYPE : int32_t { PropertyStandardQuery = 0 };
enum STORAGE_BUS_TYPE : int32_t {
    BusTypeUnknown = 0,
    BusTypeScsi = 1,
    BusTypeAta = 3,
    BusType1394 = 4,
    BusTypeUsb = 7,
    BusTypeNvme = 17,
};

// SCSI peripheral device types as the descriptor's DeviceType gives them.
inline constexpr BYTE kDirectAccessDevice = 0x00;
inline constexpr BYTE kCdRomDevice = 0x05;

struct STORAGE_PROPERTY_QUERY {
    STORAGE_PROPERTY_ID PropertyId;
    STORAGE_QUERY_TYPE QueryType;
    BYTE AdditionalParameters[1];
};
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);

struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BOOLEAN RemovableMedia;
    BOOLEAN CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    STORAGE_BUS_TYPE BusType;
    DWORD RawPropertiesLength;
    BYTE RawDeviceProperties[1];
};
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40 && offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);

// Only IOCTL_STORAGE_QUERY_PROPERTY with the standard query of
// StorageDeviceProperty on a volume handle of a local volume (fixed,
// removable, CD-ROM) is served. It writes as much of the descriptor as fits
// `outSize` (Size tells the whole length; no vendor or product strings, so
// their offsets are 0) and gives the bytes written.
// Errors: a file handle or another control code ERROR_INVALID_FUNCTION, as is
// a network or RAM drive; another handle ERROR_INVALID_HANDLE; an input
// shorter than the query ERROR_INVALID_PARAMETER; another property or query
// type ERROR_NOT_SUPPORTED; an output shorter than the descriptor's Version
// and Size ERROR_INSUFFICIENT_BUFFER.
BOOL DeviceIoControl(HANDLE device, DWORD controlCode, void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                     DWORD* bytesReturned, OVERLAPPED* overlapped);

namespace platform {

// The letter of "\\.\X:" or "\\?\X:" (exactly so), else 0.
char16_t volumeDeviceLetter(const char16_t* path);

// Opens the lettered volume as a device (disposition OPEN_EXISTING, else
// ERROR_INVALID_PARAMETER). A letter the drive table lacks is
// ERROR_FILE_NOT_FOUND, a volume that is not mounted ERROR_NOT_READY.
HANDLE openVolume(char16_t letter, DWORD access, DWORD disposition);

bool isVolumeHandle(HANDLE handle);

}  // namespace platform
