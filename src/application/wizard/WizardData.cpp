/*
 * Copies one backup job between a profile's settings and the WizardData record. Load reads every
 * key of the named profile and takes the item lists from the main window; Save writes the same
 * keys, less the item lists, to the current user's profile, storing the password through a tools
 * call. SetDefaults describes a new job, the filter accessors map one types-and-categories pair
 * onto the fields of the current filter mode, and GetFTPSettings turns the FTP and proxy fields
 * into connection settings.
 */
#include "application/wizard/WizardData.h"

#include "application/mainwindow/MainDialog.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"

namespace Wizard {

namespace {

namespace keys = settings::keys;
using settings::get;
using settings::set;

// The "File Categories" of a new job: Word, Text, PowerPoint and Excel.
constexpr DWORD kDefaultCategories = 0x71;

// The record's lists become the backup list's: the lists a record held
// before are not kept beside them.
void takeBackupItems(WizardData& data) {
    // Both lists are emptied first, so earlier contents never mix with the main window's, and they
    // stay empty when there is no main window.
    data.paths.clear();
    data.mailItems.clear();
    if (dialogs::CMainDialog* main = dialogs::GetMainDialog()) main->GetBackupItems(data.paths, data.mailItems);
}

}  // namespace

void WizardData::Load(const CString& profileName) {
    const CString& p = profileName;
    // The target type is read three times, once per flag; for each of the three known values just
    // one flag is true, and any other value leaves all three false. Each get may throw, leaving
    // earlier fields filled and later ones as they were.
    toDrive = get<settings::backup_target_type>(keys::BackupTargetType, p) == settings::TARGET_DRIVE;
    toShare = get<settings::backup_target_type>(keys::BackupTargetType, p) == settings::TARGET_NETWORK_SHARE;
    toFtp = get<settings::backup_target_type>(keys::BackupTargetType, p) == settings::TARGET_FTP;
    driveName = get<CString>(keys::DriveName, p);
    autoBackup = get<bool>(keys::AutoBackup, p);
    uncPath = get<CString>(keys::UncBackupPath, p);
    uncUserName = get<CString>(keys::UncUserName, p);
    uncPassword = get<CString>(keys::UncPassword, p);
    ftpPath = get<CString>(keys::FtpBackupPath, p);
    ftpUserName = get<CString>(keys::FtpUserName, p);
    ftpPassword = get<CString>(keys::FtpPassword, p);
    useFtpProxy = get<bool>(keys::UseFtpProxy, p);
    proxyLogin = get<CString>(keys::FirewallLogin, p);
    proxyPassword = get<CString>(keys::FirewallPassword, p);
    // The item lists come from the main window, not from the profile, whatever p names.
    takeBackupItems(*this);
    filterMode = get<settings::filter_mode>(keys::BackupFilterMode, p);
    fileCategories = get<DWORD>(keys::FileCategories, p);
    fileTypes = get<CString>(keys::FileTypes, p);
    disabledFileCategories = get<DWORD>(keys::DisabledFileCategories, p);
    deniedFileTypes = get<CString>(keys::DeniedFileTypes, p);
    useCompression = get<bool>(keys::UseCompression, p);
    useEncryption = get<bool>(keys::UseEncryption, p);
    encryptionType = get<CString>(keys::DefaultEncryptionType, p);
    password = get<CString>(keys::Password, p);
    backupMode = get<settings::backupmode>(keys::BackupMode, p);
    reminderType = get<int>(keys::ReminderType, p);
    scheduleType = get<int>(keys::ScheduleType, p);
    scheduleTime = get<int>(keys::ScheduleTime, p);
}

void WizardData::Save() const {
    const CString p = settings::kCurrentUserProfile;
    // The flags are taken in order drive, FTP, share: with toDrive and toFtp both set the drive
    // wins, and with all three clear the share is written.
    const settings::backup_target_type target = toDrive ? settings::TARGET_DRIVE
                                                : toFtp ? settings::TARGET_FTP
                                                        : settings::TARGET_NETWORK_SHARE;
    set<settings::backup_target_type>(keys::BackupTargetType, target, p);
    set<CString>(keys::DriveName, driveName, p);
    set<bool>(keys::AutoBackup, autoBackup, p);
    set<CString>(keys::UncBackupPath, uncPath, p);
    set<CString>(keys::UncUserName, uncUserName, p);
    set<CString>(keys::UncPassword, uncPassword, p);
    set<CString>(keys::FtpBackupPath, ftpPath, p);
    set<CString>(keys::FtpUserName, ftpUserName, p);
    set<CString>(keys::FtpPassword, ftpPassword, p);
    set<bool>(keys::UseFtpProxy, useFtpProxy, p);
    set<CString>(keys::FirewallLogin, proxyLogin, p);
    set<CString>(keys::FirewallPassword, proxyPassword, p);
    set<settings::filter_mode>(keys::BackupFilterMode, filterMode, p);
    set<DWORD>(keys::FileCategories, fileCategories, p);
    set<CString>(keys::FileTypes, fileTypes, p);
    set<DWORD>(keys::DisabledFileCategories, disabledFileCategories, p);
    set<CString>(keys::DeniedFileTypes, deniedFileTypes, p);
    set<bool>(keys::UseCompression, useCompression, p);
    set<bool>(keys::UseEncryption, useEncryption, p);
    set<CString>(keys::DefaultEncryptionType, encryptionType, p);
    // With the check text anew, or the log-on would refuse the new password.
    settings::tools::StorePassword(password, p);
    set<settings::backupmode>(keys::BackupMode, backupMode, p);
    set<int>(keys::ReminderType, reminderType, p);
    set<int>(keys::ScheduleType, scheduleType, p);
    set<int>(keys::ScheduleTime, scheduleTime, p);
}

void WizardData::SetDefaults() {
    toDrive = true;
    // A letter without a colon, as driveName expects.
    driveName = u"C";
    autoBackup = false;
    toShare = false;
    uncPath.Empty();
    uncUserName.Empty();
    uncPassword.Empty();
    toFtp = false;
    ftpPath.Empty();
    ftpUserName.Empty();
    ftpPassword.Empty();
    useFtpProxy = false;
    proxyLogin.Empty();
    proxyPassword.Empty();
    // A new job starts with the backup list's mail rows but no files.
    takeBackupItems(*this);
    // Cleared after takeBackupItems, which fills both lists.
    paths.clear();
    filterMode = settings::FILTER_ALL;
    fileTypes.Empty();
    fileCategories = kDefaultCategories;
    deniedFileTypes.Empty();
    disabledFileCategories = 0;
    useCompression = true;
    useEncryption = true;
    // One of the three types encryptionType allows.
    encryptionType = u"AES";
    password.Empty();
    backupMode = settings::BACKUP_MANUAL;
    reminderType = 0;
    scheduleType = 0;
    scheduleTime = 0;
}

settings::tools::FileFilter WizardData::GetFileFilter() const {
    // FILTER_ALL and any other mode give an empty filter, types empty and categories 0.
    switch (filterMode) {
        case settings::FILTER_ONLY_LISTED:
            return {fileTypes, fileCategories};
        case settings::FILTER_ALL_BUT_LISTED:
            return {deniedFileTypes, disabledFileCategories};
        default:
            return {};
    }
}

void WizardData::SetFileFilter(const settings::tools::FileFilter& filter) {
    // Each mode keeps its own pair, so storing in one mode leaves the other's fields as they were;
    // in FILTER_ALL the given pair is dropped.
    if (filterMode == settings::FILTER_ONLY_LISTED) {
        fileTypes = filter.types;
        fileCategories = filter.categories;
    } else if (filterMode == settings::FILTER_ALL_BUT_LISTED) {
        deniedFileTypes = filter.types;
        disabledFileCategories = filter.categories;
    }
}

FTPConnectionSettings WizardData::GetFTPSettings() const {
    // Starts from the defaults; user name and password are copied as they are.
    FTPConnectionSettings result;
    result.user = ftpUserName;
    result.password = ftpPassword;
    // SetFtpTarget fills the target from ftpPath and may throw, as the header states, so no
    // settings are returned then.
    SetFtpTarget(ftpPath, result);
    result.useProxy = useFtpProxy;
    // With the proxy off, the proxy login and password stay at their defaults, whatever the record
    // holds.
    if (useFtpProxy) {
        SetProxyLogin(proxyLogin, result);
        result.proxyPassword = proxyPassword;
    }
    return result;
}

}  // namespace Wizard
