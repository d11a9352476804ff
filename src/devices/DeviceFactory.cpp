/*
 * Builds storage devices from the current user's backup settings through a table of makers keyed
 * by DeviceKind. The table starts with makers for Disk and NetworkShare only; any other kind works
 * only after registerDeviceMaker has added it, and makeDevice throws otherwise. CreateTargetDevice
 * and GetTargetDeviceType pick the kind from the target type, the path and the UNC credentials.
 * The local cache device lives in a private per-user cache folder. The storage user name is
 * process-wide, defaulting to the current user and replaceable by SetStorageUserName.
 */
#include "DeviceFactory.h"

#include <map>
#include <mutex>
#include <optional>

#include "LocalCacheDevice.h"
#include "NetworkShareDevice.h"
#include "SimpleDevice.h"
#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ApiErrorText.h"
#include "shared/EasyException.h"
#include "shared/HexText.h"
#include "shared/StringUtils.h"
#include "shared/UserAccounts.h"

namespace {

using settings::kCurrentUserProfile;
namespace keys = settings::keys;

// Guards the maker table. makeDevice copies a maker out and calls it after unlocking, so a maker
// may itself register makers without deadlocking on this non-recursive mutex.
std::mutex makersMutex;

std::map<DeviceKind, DeviceMaker>& makers() {
    // A function-local static, initialised once on first use even when called from several
    // threads.
    static std::map<DeviceKind, DeviceMaker> table = {
        {DeviceKind::Disk, [](const DeviceSettings& s) { return std::make_shared<SimpleDevice>(s.path); }},
        {DeviceKind::NetworkShare,
         [](const DeviceSettings& s) { return std::make_shared<NetworkShareDevice>(s.path, s.user, s.password); }},
    };
    return table;
}

std::mutex userMutex;
// Empty until the first GetStorageUserName or SetStorageUserName; guarded by userMutex.
std::optional<CString> storageUser;

template <class T>
T currentSetting(const char16_t* key) {
    return settings::get<T>(key, kCurrentUserProfile);
}

bool isUncText(const CString& path) {
    return startsWith(path, u"\\\\");
}

}  // namespace

DeviceMaker registerDeviceMaker(DeviceKind kind, DeviceMaker maker) {
    std::lock_guard lock(makersMutex);
    // operator[] inserts an empty maker when the kind is absent, so previous is empty then and the
    // inserted entry is replaced or erased below.
    DeviceMaker previous = makers()[kind];
    // An empty maker removes the kind, after which makeDevice throws for it.
    if (maker)
        makers()[kind] = std::move(maker);
    else
        makers().erase(kind);
    return previous;
}

std::shared_ptr<Device> makeDevice(DeviceKind kind, const DeviceSettings& settings) {
    DeviceMaker maker;
    {
        std::lock_guard lock(makersMutex);
        const auto found = makers().find(kind);
        if (found != makers().end()) maker = found->second;
    }
    if (!maker) throw CEasyException(u"DeviceIsUnsupported", true);
    return maker(settings);
}

std::shared_ptr<Device> CreateTargetDevice() {
    const auto type = currentSetting<settings::backup_target_type>(keys::BackupTargetType);
    DeviceSettings target;
    // FTP takes its path and credentials from the FTP settings rather than from the target path.
    if (type == settings::TARGET_FTP) {
        target.path = currentSetting<CString>(keys::FtpBackupPath);
        target.user = currentSetting<CString>(keys::FtpUserName);
        target.password = currentSetting<CString>(keys::FtpPassword);
        target.useProxy = currentSetting<bool>(keys::UseFtpProxy);
        target.proxyUser = currentSetting<CString>(keys::FirewallLogin);
        target.proxyPassword = currentSetting<CString>(keys::FirewallPassword);
        return makeDevice(DeviceKind::Ftp, target);
    }
    target.path = settings::tools::GetTargetPath(kCurrentUserProfile);
    // A drive target on a CD/DVD device needs the Disc maker, which the table lacks until it is
    // registered.
    if (type == settings::TARGET_DRIVE)
        return makeDevice(Util::GetDeviceType(target.path) == DEVICE_CDDVD ? DeviceKind::Disc : DeviceKind::Disk,
                          target);
    target.user = currentSetting<CString>(keys::UncUserName);
    // Share credentials are used only with a user name set and a path starting with two
    // backslashes; example: "\\server\share" with an empty user name is opened as a plain Disk.
    if (target.user.IsEmpty() || !isUncText(target.path)) return makeDevice(DeviceKind::Disk, target);
    target.password = currentSetting<CString>(keys::UncPassword);
    return makeDevice(DeviceKind::NetworkShare, target);
}

CString GetLocalCacheFolder() {
    return platform::folders::appCache() + u"/Cache/";
}

std::shared_ptr<Device> CreateLocalCacheDevice() {
    const CString target = settings::tools::GetTargetPath(kCurrentUserProfile);
    const CString folder = GetLocalCacheFolder();
    // Other users' index copies must not be readable, nor the folder a link.
    if (!platform::folders::ensurePrivateFolder(folder.Left(folder.GetLength() - 1)))
        throw CEasyException(u"ErrSystem", getApiErrorText(GetLastError()), true);
    // Each target path gets its own cache folder, named by the MD5 of the path text, so different
    // targets never share index copies.
    return std::make_shared<LocalCacheDevice>(folder + md5OfString(target));
}

DeviceType GetTargetDeviceType() {
    const auto type = currentSetting<settings::backup_target_type>(keys::BackupTargetType);
    const CString target = settings::tools::GetTargetPath(kCurrentUserProfile);
    // Applies the same share test as CreateTargetDevice to every non-drive type; anything else is
    // classified from the path.
    if (type != settings::TARGET_DRIVE && !currentSetting<CString>(keys::UncUserName).IsEmpty() && isUncText(target))
        return DEVICE_NETWORK;
    return Util::GetDeviceType(target);
}

bool IsTargetDevicePresent() {
    // The floppy drive is never touched: asking it would rattle it.
    if (settings::tools::GetTargetPath(kCurrentUserProfile).CompareNoCase(u"A:\\") == 0) return true;
    return CreateTargetDevice()->isMediaPresent();
}

CString GetStorageUserName() {
    std::lock_guard lock(userMutex);
    // The current user's name is read only once; later calls return the cached or set value.
    if (!storageUser) storageUser = CSystem::GetCurrentUserName();
    return *storageUser;
}

void SetStorageUserName(const CString& user) {
    std::lock_guard lock(userMutex);
    storageUser = user;
}
