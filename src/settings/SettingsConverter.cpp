/*
 * Reads the current user's old registry settings into a new per-user profile file, then writes a
 * fresh common profile, using local ProfileManager objects instead of the process-wide one.
 * Convert holds the XML loader and the enumeration serializers for the whole run and drops both at
 * the end. convertCurrentUser ends in one of three outcomes: values converted from the registry,
 * an existing profile file updated with the language, or nothing found. convertCommonProfile then
 * acts on that outcome through userConverted_ and newUser_. Each step called by Convert catches
 * and traces its own exceptions, so a failure in one still lets the later steps run.
 */
#include "SettingsConverter.h"

#include <any>
#include <string>
#include <vector>

#include "EncryptionTool.h"
#include "ProfileManager.h"
#include "ProfilePassphrase.h"
#include "RegAccessor.h"
#include "SerializerRegistry.h"
#include "SettingsEnums.h"
#include "SettingsKeys.h"
#include "UserProfile.h"
#include "platform/files/Folders.h"
#include "platform/time/CTime.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/TextEncodings.h"
#include "shared/Trace.h"
#include "shared/UserAccounts.h"
#include "xml/DOMImplementationLoader.h"

namespace compatibility {

namespace {

using settings::UserProfile;
using settings::details::ProfileManager;
namespace keys = settings::keys;

constexpr char16_t kOldSettingsKey[] = u"Software\\Brimvel\\1.9";
constexpr REGSAM kReadWrite = 0x2001F;

// A registry value name and the profile key its value goes to; they differ only for a renamed
// setting, where Max Stored Versions becomes Incremental Max Versions.
struct Rename {
    const char16_t* oldName;
    const char16_t* key;
};

constexpr const char16_t* kBools[] = {keys::VerifyAlways, keys::RestrictFileTypes, keys::UseOverlayIcons,
                                      keys::ProcessOnlyNewFiles, keys::UseCompression, keys::UseEncryption,
                                      keys::DetectDrive, keys::AutoBackup, keys::UseFtpProxy};
constexpr Rename kInts[] = {{keys::ReminderType, keys::ReminderType},
                            {keys::ScheduleType, keys::ScheduleType},
                            {keys::ScheduleTime, keys::ScheduleTime},
                            {keys::DateTimeFormat, keys::DateTimeFormat},
                            {keys::CurrentSettingsPage, keys::CurrentSettingsPage},
                            {keys::LastBackupSetId, keys::LastBackupSetId},
                            {keys::LastIndexId, keys::LastIndexId},
                            {keys::MaxStoredVersions, keys::IncrementalMaxVersions},
                            {keys::DifferentialMaxVersions, keys::DifferentialMaxVersions}};
constexpr const char16_t* kTimes[] = {keys::LastBackupTime, keys::LastReminderShow, keys::LastAutoBackupTime};
constexpr const char16_t* kTexts[] = {keys::FileTypes,       keys::CurrentLanguage,   keys::BackupTimeList,
                                      keys::BackupListChecks, keys::DefaultEncryptionType, keys::LastBackupPath,
                                      keys::BackupList,      keys::UncBackupPath,     keys::OutlookFolders,
                                      keys::FileTypeList,    keys::OExpress2Folders,  keys::OExpressFolders,
                                      keys::DeniedFileTypes, keys::FtpBackupPath,     keys::SqlServerDatabases,
                                      keys::ExchangeServerData};
constexpr const char16_t* kDesSecrets[] = {keys::UncUserName,  keys::UncPassword,   keys::FtpUserName,
                                           keys::FtpPassword,  keys::FirewallLogin, keys::FirewallPassword};

bool readDword(IRegAccessor& key, const char16_t* name, DWORD& value) {
    return key.QueryDWORDValue(name, value) == ERROR_SUCCESS;
}

// The first call, with a null buffer, asks for the size; the second reads into a buffer of that
// size, which is then trimmed to the size that call reports.
bool readBinary(IRegAccessor& key, const char16_t* name, std::string& bytes) {
    ULONG size = 0;
    if (key.QueryBinaryValue(name, nullptr, &size) != ERROR_SUCCESS) return false;
    bytes.assign(size, '\0');
    if (key.QueryBinaryValue(name, bytes.data(), &size) != ERROR_SUCCESS) return false;
    bytes.resize(size);
    return true;
}

bool readText(IRegAccessor& key, const char16_t* name, CString& text) {
    ULONG count = 0;
    if (key.QueryStringValue(name, nullptr, &count) != ERROR_SUCCESS) return false;
    // The 16 spare units give the second read room beyond the count the first read reported.
    std::u16string buffer(count + 16, u'\0');
    ULONG size = static_cast<ULONG>(buffer.size());
    if (key.QueryStringValue(name, buffer.data(), &size) != ERROR_SUCCESS) return false;
    buffer.resize(std::min<size_t>(size, buffer.size()));
    // Building the CString from c_str stops at the first zero unit, so a stored terminator and
    // anything after an embedded zero are dropped.
    text = CString(buffer.c_str());  // up to the terminator
    return true;
}

// A SYSTEMTIME (eight little-endian 16-bit fields) taken as local time.
bool readTime(IRegAccessor& key, const char16_t* name, CTime& time) {
    std::string bytes;
    // A SYSTEMTIME is eight 16-bit fields, so any size other than 16 bytes is refused.
    if (!readBinary(key, name, bytes) || bytes.size() != 16) return false;
    int field[8];
    for (int i = 0; i < 8; ++i)
        field[i] = static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    // Fields 2 (day of week) and 7 (milliseconds) are not used; for example, month bytes 0x0C,
    // 0x00 give 0x0C | 0x00 << 8 = 12.
    const int year = field[0], month = field[1], day = field[3], hour = field[4], minute = field[5],
              second = field[6];
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
    time = CTime(year, month, day, hour, minute, second);
    // The year has no range check of its own; a time CTime cannot hold gives -1 and is refused
    // here.
    return time.GetTime() != -1;
}

// The old versions enciphered secrets under the passphrase's 8-bit text.
bool readSecret(IRegAccessor& key, const char16_t* name, const CString& method, CString& text) {
    std::string bytes;
    if (!readBinary(key, name, bytes) || bytes.empty()) return false;
    try {
        std::string plain = CEncryptionTool(toAnsiString(settings::profilePassphrase()), method).Decrypt(bytes);
        // Cuts at the first zero byte; find gives npos when there is none, and min then keeps the
        // whole text.
        plain.resize(std::min(plain.find('\0'), plain.size()));
        text = fromAnsiString(plain);
        return true;
    } catch (const CEasyException& e) {
        trace(u"[ SettingsConverter::Convert ] <warning> can't decipher %s: %s", name, e.GetText(false));
    } catch (const std::exception&) {
    }
    return false;
}

template <class T>
void setEnum(UserProfile& profile, IRegAccessor& key, const char16_t* name) {
    DWORD value = 0;
    // An absent value leaves the profile's own value; a present one is cast straight to the
    // enumeration.
    if (readDword(key, name, value)) profile.set<T>(name, static_cast<T>(value));
}

}  // namespace

SettingsConverter::SettingsConverter(const Parameters& parameters)
    : folder_(parameters.folder), language_(parameters.language) {}

void SettingsConverter::Convert() {
    // Without an installation folder nothing is done, not even preparing the profiles folder.
    if (folder_.IsEmpty()) return;
    try {
        // The loader's instance is held for the whole conversion and released only after the last
        // profile is written.
        std::shared_ptr<DOMImplementationLoader> loader = DOMImplementationLoader::instance();
        settings::details::registerEnumSerializers();
        prepareProfilesFolder();
        convertCurrentUser();
        convertCommonProfile();
        // Empties the registry again, so the running settings later start with only the basic
        // serializers and add the enumerations themselves.
        settings::details::clearSerializerRegistry();
        loader.reset();
        DOMImplementationLoader::release();
    } catch (...) {
        trace(u"[ SettingsConverter::Convert ] <error> conversion failed");
    }
}

void SettingsConverter::prepareProfilesFolder() {
    try {
        profilesFolder_ = ProfileManager::get_profiles_folder();
        ProfileManager::ensure_profiles_folder(profilesFolder_);
    } catch (...) {
        // Only traced; the profiles are still converted and written afterwards.
        trace(u"[ SettingsConverter::prepareProfilesFolder ] <error> can't prepare %s", profilesFolder_);
    }
}

bool SettingsConverter::saveProfile(UserProfile& profile) {
    // A local ProfileManager, separate from any process-wide instance, writes the profile to the
    // file named for it.
    ProfileManager writer;
    return writer.save_to_file(&profile, ProfileManager::get_profile_file(profile.name()));
}

void SettingsConverter::convertCurrentUser() {
    // Stays Failed when anything below throws.
    UserResult result = UserResult::Failed;
    try {
        SYSRegKey key;
        const CString userName = CSystem::GetCurrentUserName();
        if (key.Open(HKEY_CURRENT_USER, kOldSettingsKey, kReadWrite) == ERROR_SUCCESS) {
            result = convertValues(userName, key);
            key.Close();
        } else {
            // Without the old key, a profile file from an earlier run may still exist and is
            // updated instead.
            result = updateExistingProfile(userName);
        }
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kOldSettingsKey);
    } catch (...) {
        trace(u"[ SettingsConverter::convertCurrentUser ] <error> conversion of the user failed");
    }
    // At most one of the flags is set; Failed sets neither, and the common profile is then written
    // without either user-specific change.
    userConverted_ = result == UserResult::Converted;
    newUser_ = result == UserResult::NothingToConvert;
}

SettingsConverter::UserResult SettingsConverter::convertValues(const CString& userName, IRegAccessor& key) {
    try {
        UserProfile profile(userName);
        profile.registerProperties();
        DWORD value = 0;
        // value is reused for every read but only used after a successful one, so a value left
        // from an earlier name never reaches the profile.
        for (const char16_t* name : kBools) {
            if (readDword(key, name, value)) profile.set<bool>(name, value != 0);
        }
        for (const Rename& entry : kInts) {
            if (readDword(key, entry.oldName, value)) profile.set<int>(entry.key, static_cast<int>(value));
        }
        for (const char16_t* name : {keys::FileCategories, keys::DisabledFileCategories}) {
            if (readDword(key, name, value)) profile.set<DWORD>(name, value);
        }
        setEnum<settings::backupmode>(profile, key, keys::BackupMode);
        setEnum<settings::filter_mode>(profile, key, keys::BackupFilterMode);
        setEnum<settings::e_version_control_type>(profile, key, keys::VersionControlType);

        DWORD useFlash = 0, useFtp = 0;
        readDword(key, u"Use Flash", useFlash);
        readDword(key, u"Use FTP", useFtp);
        // Flash wins over FTP, and with neither the target is the network share: Use Flash 0 and
        // Use FTP 1 give TARGET_FTP, and both absent stay 0 and give TARGET_NETWORK_SHARE.
        profile.set<settings::backup_target_type>(
            keys::BackupTargetType,
            useFlash ? settings::TARGET_DRIVE : useFtp ? settings::TARGET_FTP : settings::TARGET_NETWORK_SHARE);

        CTime time;
        for (const char16_t* name : kTimes) {
            if (readTime(key, name, time)) profile.set<CTime>(name, time);
        }
        CString text;
        for (const char16_t* name : kTexts) {
            if (readText(key, name, text)) profile.set<CString>(name, text);
        }
        // The old value is named Flash Drive Name; its text goes straight into the property found
        // under Drive Name.
        if (readText(key, u"Flash Drive Name", text)) profile.find_property(keys::DriveName)->second = text;
        if (readSecret(key, keys::Password, u"AES", text)) profile.set<CString>(keys::Password, text);
        for (const char16_t* name : kDesSecrets) {
            if (readSecret(key, name, u"DES", text)) profile.set<CString>(name, text);
        }
        std::string message;
        // The message is kept as the raw bytes of the registry value and is not deciphered.
        if (readBinary(key, keys::EncryptedMessage, message))
            profile.find_property(keys::EncryptedMessage)->second = message;

        // Failed when the file cannot be written, even though every value was read.
        return saveProfile(profile) ? UserResult::Converted : UserResult::Failed;
    } catch (...) {
        trace(u"[ SettingsConverter::convertValues ] <error> conversion of %s failed", userName);
        return UserResult::Failed;
    }
}

SettingsConverter::UserResult SettingsConverter::updateExistingProfile(const CString& userName) {
    const CString file = ProfileManager::get_profile_file(userName);
    // Neither old settings nor a file: the NothingToConvert case, which later lets
    // convertCommonProfile clear the old application data.
    if (!pathExists(file.str())) return UserResult::NothingToConvert;
    UserProfile profile(userName);
    ProfileManager reader;
    if (!reader.load_from_file(profile, file)) return UserResult::Failed;
    try {
        if (!language_.IsEmpty()) profile.set<CString>(keys::CurrentLanguage, language_);
        // The save result is ignored; once the file has loaded, the user counts as converted even
        // if the language could not be written.
        saveProfile(profile);
    } catch (...) {
        trace(u"[ SettingsConverter::updateExistingProfile ] <error> can't update %s", file);
    }
    return UserResult::Converted;
}

void SettingsConverter::convertCommonProfile() {
    try {
        // The existing common profile file is not read first; the file written holds the
        // registered defaults plus the changes below.
        UserProfile profile(settings::kCommonProfile);
        profile.registerProperties();
        if (!language_.IsEmpty()) profile.set<CString>(keys::DefaultGuiLanguage, language_);
        if (userConverted_) {
            // Set after a registry conversion and also after an existing profile file was updated,
            // since both give Converted.
            profile.set<bool>(keys::ShouldSetPassword, false);
        } else if (newUser_) {
            // Files of an earlier installation that no settings refer to any more.
            const CString appData = platform::folders::appData();
            // Removes the application data folder only when it exists; its contents are not
            // examined.
            if (Util::File::Exists(appData)) Util::Directory::RemoveTree(appData, false);
        }
        saveProfile(profile);
    } catch (...) {
        trace(u"[ SettingsConverter::convertCommonProfile ] <error> can't write the common profile");
    }
}

}  // namespace compatibility
