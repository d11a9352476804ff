#pragma once
// Drive letters stand for volumes. "C" is the user's home folder on the system
// volume; D-Z are the other volumes (block-device and network mounts, one per
// file system, the shortest mount point winning; not "/", "/boot*", loop or
// squashfs images or pseudo file systems), lettered in order of first sight
// and remembered per volume in <appConfig>/drives. BRIMVEL_DRIVES=<file>
// replaces the scan: one line per volume, tab-separated: letter, mount point,
// kind (fixed, removable, cdrom, network, ramdisk), label, uuid, total bytes,
// free bytes, optionally the bus (usb, 1394, ata, nvme, scsi) and optionally
// an emulated burner ("emu:<folder>", see devices/disc/EmulatedTray.h);
// without a bus a removable volume is on USB and any other on an unknown bus.
// A fixture volume has removable media when its kind is removable or cdrom.
//
// Optical drives (sysfs "sr*") are burners: each keeps its letter whatever
// disc it holds (remembered by the drive, "BURNER=/dev/srN"), and one with
// no mounted disc is listed as a CD-ROM without a mount point.
//
// The bus comes from the device path sysfs resolves /sys/class/block/<dev>
// to: through USB ("/usb"), FireWire ("firewire", "ieee1394" or a "fw<N>"
// node), NVMe ("/nvme") or ATA ("/ata"), in that order; else SCSI when a SCSI
// host ("host<N>") is on the way, else unknown. Removable media is the disk's
// sysfs "removable" flag.
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/DeviceIo.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

namespace platform::drives {

struct Volume {
    CString mountPoint;
    UINT kind = DRIVE_UNKNOWN;
    CString label;
    CString uuid;
    CString source;  // the mounted device or remote folder
    CString fileSystem;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    STORAGE_BUS_TYPE bus = BusTypeUnknown;
    bool removableMedia = false;
    // The recorder address of an optical drive: "/dev/srN", or "emu:<folder>"
    // for an emulated one; empty for every other volume.
    CString burner;

    // What the letter is remembered by: the UUID, else the label, else the source.
    CString key() const;
};

struct Drive {
    char16_t letter = 0;
    Volume volume;
};

// Where a scan reads from; tests point these at fixtures.
struct ScanSources {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysfs = "/sys";
    std::string diskByUuid = "/dev/disk/by-uuid";
    std::string diskByLabel = "/dev/disk/by-label";
    // Off: total and free bytes stay 0, so that a scan never waits for a
    // network volume whose server went away.
    bool measureSpace = true;
};

// The volumes that can get a letter, in order of first sight.
std::vector<Volume> scanVolumes(const ScanSources& sources);
// The volume that holds `path` (the longest mount point above it), lettered or not.
std::optional<Volume> volumeHolding(const ScanSources& sources, const CString& path);

// Letters D-Z for the volumes, keeping the letters remembered in `memoryFile`
// and remembering new ones there. A volume beyond the 23 letters gets none.
std::vector<Drive> assignLetters(const std::vector<Volume>& volumes, const CString& memoryFile);

// The volumes a BRIMVEL_DRIVES fixture file lists.
std::vector<Drive> fixtureDrives(const std::string& file);

// The lettered volumes D-Z as the drive table lists them (the
// BRIMVEL_DRIVES fixture, else a scan from `sources`), in no set order.
std::vector<Drive> letteredVolumes(const ScanSources& sources);
// C and the lettered volumes, sorted by letter.
std::vector<Drive> driveTable();
std::optional<Drive> findDrive(char16_t letter);

// Whether the drive's mount point is there (a volume that went away leaves
// nothing behind, or an empty folder the table no longer lists).
bool isPresent(const Drive& drive);

// The name a drive shows beside its letter, as its volume label: C stands
// for the home folder and is named so in the user's language, so that nobody
// takes it for the system disk; any other drive shows its volume's own label.
CString driveLabel(const Drive& drive);

// The folder a drive letter stands for, when its volume is present now.
std::optional<CString> mountPointOf(char16_t letter);

// Whether `native` is the mount point of a lettered volume or a share; such a
// folder is never created by the program.
bool isVolumeMountPoint(const CString& native);
// Those mount points, all of them, for a run that checks many folders.
std::vector<CString> volumeMountPoints();

}  // namespace platform::drives

// `root` is "X:\" (or "X:", "X:/"); anything else is DRIVE_NO_ROOT_DIR.
UINT GetDriveTypeW(LPCWSTR root);
// Only the label, serial number (from the UUID) and file system name are filled.
BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR name, DWORD nameSize, DWORD* serial, DWORD* maxComponentLength,
                           DWORD* flags, LPWSTR fileSystemName, DWORD fileSystemNameSize);
// Bit n for each present drive letter 'A' + n.
DWORD GetLogicalDrives();

// The mount point of the volume holding `path` (an absolute path; it need not
// exist), with a trailing "/", from the mount table of platform/devices/MountInfo.h.
// FALSE with ERROR_FILENAME_EXCED_RANGE when it does not fit `size`
// characters with its terminator; a relative text fails as in the file calls.
BOOL GetVolumePathNameW(LPCWSTR path, LPWSTR volumePath, DWORD size);

// The room on the volume holding `directory` (which must exist): for the
// caller, in all, and free in all. A folder of a volume that the
// BRIMVEL_DRIVES fixture lists answers that volume's total and free bytes,
// so tests can give any volume size; anything else asks the file system.
BOOL GetDiskFreeSpaceExW(LPCWSTR directory, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);
