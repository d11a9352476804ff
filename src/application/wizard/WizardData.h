#pragma once
// The settings of one backup job as the backup-job wizard and the storage
// location chooser edit them: the target, what to back up, the file-type
// filter, compression, encryption and the backup mode. A plain value: each
// editor works on its own copy, and the item lists are filled from the main
// window and written back by the caller, never by the record itself.
#include <vector>

#include "devices/ftp/FtpSettings.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"
#include "prettyui/MailItemEntry.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsTools.h"

namespace Wizard {

struct WizardData {
    bool toDrive = false;
    // One letter without a colon ("C").
    CString driveName;
    bool autoBackup = false;
    bool toShare = false;
    CString uncPath;
    CString uncUserName;
    CString uncPassword;
    bool toFtp = false;
    // Scheme, host, optional port and folder.
    CString ftpPath;
    CString ftpUserName;
    CString ftpPassword;
    bool useFtpProxy = false;
    // "user@host", optionally followed by ":" and the port.
    CString proxyLogin;
    CString proxyPassword;
    std::vector<CString> paths;
    std::vector<MailItemEntry> mailItems;
    settings::filter_mode filterMode = settings::FILTER_ALL;
    // The listed types and category bits of filter mode 1.
    CString fileTypes;
    DWORD fileCategories = 0;
    // The listed types and category bits of filter mode 2.
    CString deniedFileTypes;
    DWORD disabledFileCategories = 0;
    bool useCompression = false;
    bool useEncryption = false;
    // "DES", "AES" or "FastAES".
    CString encryptionType;
    CString password;
    settings::backupmode backupMode = settings::BACKUP_MANUAL;
    int reminderType = 0;
    int scheduleType = 0;
    // Half hours after midnight.
    int scheduleTime = 0;

    bool operator==(const WizardData&) const = default;

    // Fills the record from the profile, and the item lists with the main
    // window's backup list (its ticked files and folders, its mail rows) when
    // there is one, else empties them. Settings failures reach the caller,
    // with the fields read so far filled.
    void Load(const CString& profileName);
    // Writes the keys to the current user's profile, whatever profile the
    // record came from; the item lists are not written.
    void Save() const;
    // A new job: drive "C", compressed and encrypted with "AES", the four
    // usual document categories, no files but the main window's mail rows
    // (none without a main window).
    void SetDefaults();

    // The types and categories of the current filter mode; empty and 0 in
    // mode 0.
    settings::tools::FileFilter GetFileFilter() const;
    // Stores the pair into the fields of the current filter mode; nothing in
    // mode 0.
    void SetFileFilter(const settings::tools::FileFilter& filter);

    // The FTP target and proxy as the FTP connection test takes them. Throws
    // CEasyException "ErrBackupPathEmpty" for an empty or unreadable URL and,
    // with the proxy on, "MsgWrongProxySettings" for a login without "@" or
    // without a host after it.
    FTPConnectionSettings GetFTPSettings() const;
};

}  // namespace Wizard
