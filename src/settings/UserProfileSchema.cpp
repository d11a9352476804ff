// The keys of both kinds of profile, with types, defaults, translators and
// whether they are written to the profile file. The order matters where a
// translator reads another key while its default is stored.
#include <string>

#include "Codecs.h"
#include "ProfilePassphrase.h"
#include "SettingsEnums.h"
#include "SettingsKeys.h"
#include "Translators.h"
#include "UserProfile.h"
#include "platform/text/WinTypes.h"
#include "platform/time/CTime.h"

namespace settings {

namespace {

// Passed as the persistent flag. serialize leaves kTransient keys out of the text, while they
// still hold values in memory.
constexpr bool kSaved = true;
constexpr bool kTransient = false;

// The default for every CTime key: a fixed moment, not zero.
CTime defaultTime() {
    return CTime(2005, 1, 1, 10, 0, 0);
}

// Each call makes a new codec, since every key owns its own translator. The passphrase comes from
// profilePassphrase.
std::unique_ptr<ITranslator> secretCodec() {
    return std::make_unique<StringCodec>(u"DES", profilePassphrase());
}

// The config modes that MaxStoredVersionsTranslator reads through settings::get live here. Their
// default of 0 makes both version counts read as 1.
void registerCommon(UserProfile& p) {
    using namespace keys;
    p.addProperty<CString>(AutoUpdateCheckPeriod, CString(), nullptr, kSaved);
    p.addProperty<CTime>(AutoUpdateLastCheck, defaultTime(), nullptr, kSaved);
    p.addProperty<CString>(DefaultGuiLanguage, u"English", nullptr, kSaved);
    p.addProperty<bool>(ProhibitStarting, false, nullptr, kSaved);
    p.addProperty<bool>(StartMinimized, false, nullptr, kSaved);
    p.addProperty<bool>(ShouldSetPassword, true, nullptr, kSaved);
    p.addProperty<int>(ConfigDiffMode, 0, nullptr, kTransient);
    p.addProperty<int>(ConfigIncrementalMode, 0, nullptr, kTransient);
    p.addProperty<BosMode>(ConfigBackupOnShutdown, BOS_ALL, nullptr, kTransient);
    p.addProperty<CString>(CurrentUser, CString(), nullptr, kTransient);
    p.addProperty<bool>(OutlookDebugMode, false, nullptr, kTransient);
}

// Every profile whose name is not the common one gets these keys. A later set of another type on a
// key without a translator throws std::bad_any_cast, as does a get of another type on any key.
void registerPerUser(UserProfile& p) {
    using namespace keys;
    p.addProperty<bool>(VerifyAlways, true, nullptr, kSaved);
    p.addProperty<bool>(RestrictFileTypes, false, nullptr, kSaved);
    p.addProperty<bool>(UseOverlayIcons, true, nullptr, kSaved);
    p.addProperty<bool>(ProcessOnlyNewFiles, true, nullptr, kSaved);
    p.addProperty<bool>(UseCompression, false, nullptr, kSaved);
    p.addProperty<bool>(UseEncryption, false, nullptr, kSaved);
    p.addProperty<bool>(DetectDrive, true, nullptr, kSaved);
    p.addProperty<bool>(AutoBackup, false, nullptr, kSaved);
    p.addProperty<bool>(UseFtpProxy, false, nullptr, kSaved);
    p.addProperty<int>(ReminderType, 0, nullptr, kSaved);
    p.addProperty<int>(ScheduleType, 0, nullptr, kSaved);
    p.addProperty<int>(ScheduleTime, 0, nullptr, kSaved);
    p.addProperty<int>(DateTimeFormat, 0, nullptr, kSaved);
    p.addProperty<int>(CurrentSettingsPage, 0, nullptr, kSaved);
    p.addProperty<int>(LastBackupSetId, 0, nullptr, kSaved);
    p.addProperty<int>(LastIndexId, 0, nullptr, kSaved);
    p.addProperty<DWORD>(FileCategories, 113, nullptr, kSaved);
    p.addProperty<DWORD>(DisabledFileCategories, 113, nullptr, kSaved);
    p.addProperty<backupmode>(BackupMode, BACKUP_MANUAL, nullptr, kSaved);
    p.addProperty<filter_mode>(BackupFilterMode, FILTER_ALL, nullptr, kSaved);
    p.addProperty<e_version_control_type>(VersionControlType, VERSION_CONTROL_INCREMENTAL, nullptr, kSaved);
    p.addProperty<backup_target_type>(BackupTargetType, TARGET_DRIVE, nullptr, kSaved);
    p.addProperty<CTime>(LastBackupTime, defaultTime(), nullptr, kSaved);
    p.addProperty<CTime>(LastReminderShow, defaultTime(), nullptr, kSaved);
    p.addProperty<CTime>(LastAutoBackupTime, defaultTime(), nullptr, kSaved);
    p.addProperty<CString>(FileTypes, CString(), nullptr, kSaved);
    p.addProperty<CString>(CurrentLanguage, u"English", nullptr, kSaved);
    // Stored through DriveNameTranslator, so the empty default becomes the letter detected during
    // registration, on every registration including each deserialize.
    p.addProperty<CString>(DriveName, CString(), std::make_unique<DriveNameTranslator>(), kSaved);
    p.addProperty<CString>(BackupTimeList, CString(), nullptr, kSaved);
    p.addProperty<CString>(BackupListChecks, CString(), nullptr, kSaved);
    // The translator passes stored values through, so "AES" is held as it is.
    p.addProperty<CString>(DefaultEncryptionType, u"AES", std::make_unique<EncryptionTypeTranslator>(), kSaved);
    p.addProperty<CString>(LastBackupPath, CString(), nullptr, kSaved);
    p.addProperty<CString>(BackupList, CString(), nullptr, kSaved);
    p.addProperty<CString>(UncBackupPath, CString(), nullptr, kSaved);
    p.addProperty<CString>(OutlookFolders, CString(), nullptr, kSaved);
    p.addProperty<CString>(FileTypeList, CString(), nullptr, kSaved);
    p.addProperty<CString>(OExpress2Folders, CString(), nullptr, kSaved);
    p.addProperty<CString>(OExpressFolders, CString(), nullptr, kSaved);
    p.addProperty<CString>(DeniedFileTypes, CString(), nullptr, kSaved);
    p.addProperty<CString>(FtpBackupPath, CString(), nullptr, kSaved);
    p.addProperty<CString>(SqlServerDatabases, CString(), nullptr, kSaved);
    p.addProperty<CString>(ExchangeServerData, CString(), nullptr, kSaved);
    for (const char16_t* secret :
         {Password, UncUserName, UncPassword, FtpUserName, FtpPassword, FirewallLogin, FirewallPassword}) {
        // Each secret is set and read as a CString but held as the codec's std::string, hence S =
        // std::string. Each secret gets its own codec.
        p.addProperty<CString, std::string>(secret, CString(), secretCodec(), kSaved);
    }
    // Enciphered under "Password", registered above.
    p.addProperty<std::string>(EncryptedMessage, std::string(), std::make_unique<CompatibleStdStringCodec>(u"AES"),
                               kSaved);
    // One count per versioning mode; MaxStoredVersions reads the count of the current mode.
    p.addProperty<int>(IncrementalMaxVersions, kDefaultIncrementalMaxVersions, nullptr, kSaved);
    // A profile saved before the key existed may hold such a forced 1.
    p.addProperty<bool>(IncrementalMaxVersionsForced, true, nullptr, kSaved);
    p.addProperty<int>(DifferentialMaxVersions, 7, nullptr, kSaved);
    p.addProperty<bool>(ShowWizardAtFirstStart, true, nullptr, kSaved);
    // serialize never writes this key.
    p.addProperty<bool>(ScheduleChanged, false, nullptr, kTransient);
    p.addProperty<bool>(MonitoredListUpdateNeeded, false, nullptr, kTransient);
    // Its default is what the translator stores, the empty CString. Reads compute the pattern from
    // DateTimeFormat.
    p.addProperty<CString>(DateTimeFormatString, CString(), std::make_unique<DateTimeTranslator>(), kTransient);
    // Held as 0.0. Reads compute the days from ReminderType, which is registered earlier.
    p.addProperty<float>(ReminderToDays, 0.0f, std::make_unique<ReminderDaysTranslator>(), kTransient);
    // Reads "Version Control Type", registered above.
    p.addProperty<int>(MaxStoredVersions, 0, std::make_unique<MaxStoredVersionsTranslator>(), kTransient);
}

}  // namespace

// The comparison ignores case: any spelling of the common profile's name gets the common schema,
// and every other name gets the per-user one.
void UserProfile::registerProperties() {
    if (name_.CompareNoCase(kCommonProfile) == 0) {
        registerCommon(*this);
    } else {
        registerPerUser(*this);
    }
}

}  // namespace settings
