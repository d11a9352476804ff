#pragma once
// The device of the current profile's backup target, and the storage user.
// The disk and share devices are built in; the disc and FTP devices register
// their makers when their libraries are set up, so the factory links without
// them. Asking for a kind without a maker throws CEasyException
// "DeviceIsUnsupported".
#include <functional>
#include <memory>

#include "backup/Device.h"
#include "platform/text/CString.h"
#include "shared/DeviceType.h"

enum class DeviceKind { Disk, NetworkShare, Disc, Ftp };

// What the profile says about its target, for the makers.
struct DeviceSettings {
    CString path;      // drive root, folder, UNC path or FTP URL
    CString user;      // "Unc User Name" or "FTP User Name"
    CString password;  // "Unc Password" or "FTP Password"
    bool useProxy = false;
    CString proxyUser;
    CString proxyPassword;
};

using DeviceMaker = std::function<std::shared_ptr<Device>(const DeviceSettings&)>;

// Installs the maker of a kind (an empty one removes it) and answers the one
// it replaces.
DeviceMaker registerDeviceMaker(DeviceKind kind, DeviceMaker maker);
std::shared_ptr<Device> makeDevice(DeviceKind kind, const DeviceSettings& settings);

// All of these read the current profile ("__CurrentUser_PROFILE_ID__") and
// throw std::runtime_error without settings. Building a disk or share
// device touches nothing on the target.
std::shared_ptr<Device> CreateTargetDevice();
// The target's own folder below the local cache folder (named by the MD5 of
// the target path), made private to the user first.
std::shared_ptr<Device> CreateLocalCacheDevice();
// <cache>/brimvel/Cache/, with the final "/".
CString GetLocalCacheFolder();
DeviceType GetTargetDeviceType();
// "A:\" is present without being touched; anything else asks a new device.
bool IsTargetDevicePresent();

// The user whose folder set the program reads and writes: the process
// user's name until the log-on or a user switch sets another. Safe from any
// thread.
CString GetStorageUserName();
void SetStorageUserName(const CString& user);
