/*
 * Declares the two profile names, every setting key of the common and per-user profiles, and two
 * fixed index record names, all as char16_t arrays compared character for character.
 * kCurrentUserProfile is not a real profile; the settings resolve it through the common profile's
 * Current User. Many per-user keys are also the old registry value names that the settings
 * converter reads, either directly or through its rename table.
 */
#pragma once
// The names of every setting, and the fixed record names of a storage index.
// Keys are compared exactly. Plain character arrays, so they can be used by
// other constants' initialisers in any order.

namespace settings {

// The profile names.
inline constexpr char16_t kCommonProfile[] = u"BrimvelCommonProfile";
// Stands for the profile named by the common profile's "Current User".
inline constexpr char16_t kCurrentUserProfile[] = u"__CurrentUser_PROFILE_ID__";

namespace keys {

// Common profile.
inline constexpr char16_t AutoUpdateCheckPeriod[] = u"Auto Update Check Period";
inline constexpr char16_t AutoUpdateLastCheck[] = u"Auto Update Last Check";
// Set by the converter to the installation's language when one is given.
inline constexpr char16_t DefaultGuiLanguage[] = u"Default GUI Language";
inline constexpr char16_t ProhibitStarting[] = u"Prohibit Starting";
inline constexpr char16_t StartMinimized[] = u"Start Minimized";
// Set to false by the converter when the user's settings were converted or an existing profile
// file was updated.
inline constexpr char16_t ShouldSetPassword[] = u"Should Set Password";
// The trailing space is part of the key; because keys are compared exactly, the same text without
// it is a different key.
inline constexpr char16_t ConfigDiffMode[] = u"Config diff-mode settings ";
inline constexpr char16_t ConfigIncrementalMode[] = u"Config incremental-mode settings";
inline constexpr char16_t ConfigBackupOnShutdown[] = u"Config backup-on-shutdown settings";
// Holds the name of the profile that kCurrentUserProfile stands for; it stays kCommonProfile until
// a user's profile is loaded.
inline constexpr char16_t CurrentUser[] = u"Current User";
inline constexpr char16_t OutlookDebugMode[] = u"Outlook Debug Mode";

// Per-user profiles.
inline constexpr char16_t VerifyAlways[] = u"Verify Always";
inline constexpr char16_t RestrictFileTypes[] = u"Restrict File Types";
// Read from kCurrentUserProfile to decide whether the shell icons are refreshed.
inline constexpr char16_t UseOverlayIcons[] = u"Use Overlay Icons";
inline constexpr char16_t ProcessOnlyNewFiles[] = u"Process Only New Files";
inline constexpr char16_t UseCompression[] = u"Use Compression";
inline constexpr char16_t UseEncryption[] = u"Use Encryption";
inline constexpr char16_t DetectDrive[] = u"Detect Drive";
inline constexpr char16_t AutoBackup[] = u"Auto Backup";
inline constexpr char16_t UseFtpProxy[] = u"Use FTP Proxy";
inline constexpr char16_t ReminderType[] = u"Reminder Type";
inline constexpr char16_t ScheduleType[] = u"Schedule Type";
inline constexpr char16_t ScheduleTime[] = u"Schedule Time";
// An int passed as the date and time pattern when a user's profile is current.
inline constexpr char16_t DateTimeFormat[] = u"Date Time Format";
inline constexpr char16_t CurrentSettingsPage[] = u"Current Settings Page";
inline constexpr char16_t LastBackupSetId[] = u"Last Backup Set Id";
inline constexpr char16_t LastIndexId[] = u"Last Index Id";
// Stored as a DWORD, as is Disabled File Categories; both are copied from the old registry as they
// are.
inline constexpr char16_t FileCategories[] = u"File Categories";
inline constexpr char16_t DisabledFileCategories[] = u"Disabled File Categories";
// Holds a backupmode, Backup Filter Mode a filter_mode and Version Control Type an
// e_version_control_type, each converted from an old DWORD.
inline constexpr char16_t BackupMode[] = u"Backup Mode";
inline constexpr char16_t BackupFilterMode[] = u"Backup Filter Mode";
inline constexpr char16_t VersionControlType[] = u"Version Control Type";
// Has no old registry value of its own; the converter derives it from Use Flash and Use FTP.
inline constexpr char16_t BackupTargetType[] = u"backup target type";
// Read from the old registry as a 16-byte SYSTEMTIME and stored as a CTime, as are the next two
// keys.
inline constexpr char16_t LastBackupTime[] = u"Last Backup Time";
inline constexpr char16_t LastReminderShow[] = u"Last Reminder Show";
inline constexpr char16_t LastAutoBackupTime[] = u"Last Auto Backup Time";
inline constexpr char16_t FileTypes[] = u"File Types";
// The converter also sets this on an existing profile file when a language is given.
inline constexpr char16_t CurrentLanguage[] = u"Current Language";
// The old registry named this value Flash Drive Name.
inline constexpr char16_t DriveName[] = u"Drive Name";
inline constexpr char16_t BackupTimeList[] = u"Backup Time List";
inline constexpr char16_t BackupListChecks[] = u"Backup List Checks";
inline constexpr char16_t DefaultEncryptionType[] = u"Default Encryption Type";
inline constexpr char16_t LastBackupPath[] = u"Last Backup Path";
inline constexpr char16_t BackupList[] = u"Backup List";
inline constexpr char16_t UncBackupPath[] = u"Unc Backup Path";
inline constexpr char16_t OutlookFolders[] = u"OutlookFolders";
inline constexpr char16_t FileTypeList[] = u"File Type List";
inline constexpr char16_t OExpress2Folders[] = u"OExpress2Folders";
inline constexpr char16_t OExpressFolders[] = u"OExpressFolders";
inline constexpr char16_t DeniedFileTypes[] = u"Denied File Types";
inline constexpr char16_t FtpBackupPath[] = u"FTP Backup Path";
inline constexpr char16_t SqlServerDatabases[] = u"Microsoft SQL Server DataBases";
inline constexpr char16_t ExchangeServerData[] = u"Microsoft Exchange Server Data";
// Held in the old registry enciphered with AES; the six keys from Unc User Name to Firewall
// password use DES.
inline constexpr char16_t Password[] = u"Password";
inline constexpr char16_t UncUserName[] = u"Unc User Name";
inline constexpr char16_t UncPassword[] = u"Unc Password";
inline constexpr char16_t FtpUserName[] = u"FTP User Name";
inline constexpr char16_t FtpPassword[] = u"FTP Password";
inline constexpr char16_t FirewallLogin[] = u"Firewall login";
inline constexpr char16_t FirewallPassword[] = u"Firewall password";
// Copied from the old registry as raw bytes.
inline constexpr char16_t EncryptedMessage[] = u"EncryptedMessage";
inline constexpr char16_t IncrementalMaxVersions[] = u"Incremental Max Versions";
inline constexpr char16_t DifferentialMaxVersions[] = u"Differential Max Versions";
// Whether "Incremental Max Versions" holds the 1 written because the
// installation offered no versions, rather than the user's own number.
inline constexpr char16_t IncrementalMaxVersionsForced[] = u"Incremental Max Versions Forced";
inline constexpr char16_t ShowWizardAtFirstStart[] = u"Show Wizard at First Start";
inline constexpr char16_t ScheduleChanged[] = u"Schedule Changed";
inline constexpr char16_t MonitoredListUpdateNeeded[] = u"MonitoredListUpdateNeeded";
inline constexpr char16_t DateTimeFormatString[] = u"Date Time Format ( string )";
inline constexpr char16_t ReminderToDays[] = u"ReminderToDays";
// Used only as an old registry name; its value goes to Incremental Max Versions.
inline constexpr char16_t MaxStoredVersions[] = u"Max Stored Versions";

}  // namespace keys

// The number of versions a user keeps until he chooses another.
inline constexpr int kDefaultIncrementalMaxVersions = 4;

// Fixed record names in a storage index: the storage meta data and the
// password check record.
inline constexpr char16_t kBsiRecordName[] = u"///BSI///";
inline constexpr char16_t kPasswordRecordName[] = u"///PSWD///";

}  // namespace settings
