#pragma once
// The enumerations of the settings. Their numbers are what profile files hold.
#include <cstdint>

namespace settings {

enum filter_mode : int32_t {
    FILTER_ALL = 0,             // every file type
    FILTER_ONLY_LISTED = 1,     // "File Types" and "File Categories"
    FILTER_ALL_BUT_LISTED = 2,  // all but "Denied File Types" and "Disabled File Categories"
};

enum backupmode : int32_t {
    BACKUP_MANUAL = 0,
    BACKUP_REMINDER = 1,   // manual, reminded every "ReminderToDays" days
    BACKUP_SCHEDULED = 2,  // by "Schedule Type" and "Schedule Time"
    BACKUP_REALTIME = 3,
    BACKUP_ON_SHUTDOWN = 4,  // manual plus a backup at shut-down, as "Config backup-on-shutdown settings" allows
    BACKUP_AFTER_START = 5,  // manual plus a backup after the program starts
};

enum e_version_control_type : int32_t {
    VERSION_CONTROL_INCREMENTAL = 0,   // with "Incremental Max Versions"
    VERSION_CONTROL_DIFFERENTIAL = 1,  // with "Differential Max Versions"
};

// A bit set used with backup mode 4.
enum BosMode : int32_t {
    BOS_NONE = 0,
    BOS_SESSION_END = 1,   // offer a backup when the desktop session ends
    BOS_PROGRAM_EXIT = 2,  // back up when the program exits
    BOS_ALL = 3,
};

enum backup_target_type : int32_t {
    TARGET_DRIVE = 0,          // "Drive Name"
    TARGET_NETWORK_SHARE = 1,  // "Unc Backup Path", "Unc User Name", "Unc Password"
    TARGET_FTP = 2,            // "FTP Backup Path" and the FTP and proxy keys
};

}  // namespace settings
