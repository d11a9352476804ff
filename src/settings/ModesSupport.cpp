/*
 * Copies the "Modes support" section of config.ini into the common profile. applyModesSupport then
 * reads those stored values to narrow the current user's versioning settings, so loadModesSupport
 * must run first.
 */
#include "ModesSupport.h"

#include "ConfigIni.h"
#include "Settings.h"
#include "SettingsEnums.h"
#include "SettingsKeys.h"

namespace settings {

namespace {

constexpr char16_t kSection[] = u"Modes support";

}  // namespace

void loadModesSupport() {
    set<int>(keys::ConfigIncrementalMode, readConfigIniInt(kSection, u"Incremental", 0), kCommonProfile);
    set<int>(keys::ConfigDiffMode, readConfigIniInt(kSection, u"Differential", 0), kCommonProfile);
    const CString shutdownOf = readConfigIniString(kSection, u"BackupOnShutdownOf", u"Both");
    // Any other value, including the default "Both", keeps BOS_ALL. Case is ignored.
    BosMode mode = BOS_ALL;
    if (shutdownOf.CompareNoCase(u"System") == 0) mode = BOS_SESSION_END;
    else if (shutdownOf.CompareNoCase(u"Brimvel") == 0) mode = BOS_PROGRAM_EXIT;
    set<BosMode>(keys::ConfigBackupOnShutdown, mode, kCommonProfile);
}

void applyModesSupport() {
    const int incremental = get<int>(keys::ConfigIncrementalMode, kCommonProfile);
    const int differential = get<int>(keys::ConfigDiffMode, kCommonProfile);
    // Below 2, versions are not offered. The user is held to one version, and the forced flag
    // records that this 1 came from here.
    if (incremental < 2) {
        set<int>(keys::IncrementalMaxVersions, 1, kCurrentUserProfile);
        set<bool>(keys::IncrementalMaxVersionsForced, true, kCurrentUserProfile);
    } else if (get<bool>(keys::IncrementalMaxVersionsForced, kCurrentUserProfile)) {
        // The 1 stood for versions the installation did not offer; now that
        // it offers them the user keeps the number he starts with. A number
        // other than 1 is his own.
        if (get<int>(keys::IncrementalMaxVersions, kCurrentUserProfile) == 1)
            set<int>(keys::IncrementalMaxVersions, kDefaultIncrementalMaxVersions, kCurrentUserProfile);
        set<bool>(keys::IncrementalMaxVersionsForced, false, kCurrentUserProfile);
    }
    if (incremental == 0)
        set<e_version_control_type>(keys::VersionControlType, VERSION_CONTROL_DIFFERENTIAL, kCurrentUserProfile);
    // When both modes are 0, this later assignment wins and the type ends as incremental.
    if (differential == 0)
        set<e_version_control_type>(keys::VersionControlType, VERSION_CONTROL_INCREMENTAL, kCurrentUserProfile);
}

}  // namespace settings
