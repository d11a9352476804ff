/*
 * Combines several profile settings into larger operations: the backup target path, the file-type
 * filter, the backup list, the users with a profile file, the password check and the import of the
 * install language. The backup list is held as three parallel texts for paths, times and checks,
 * with each field followed by "|". SaveBackupList writes those texts and LoadBackupList splits
 * them again by position. StorePassword stores the password before the check text, and
 * ValidPassword reads that text back through the profile's codec. ApplyInstallLanguage moves a
 * registry value into a profile and deletes the value only after the store succeeded.
 */
#include "SettingsTools.h"

#include <set>

#include "ProfileManager.h"
#include "Settings.h"
#include "SettingsEnums.h"
#include "SettingsKeys.h"
#include "platform/registry/Registry.h"
#include "shared/EasyException.h"
#include "shared/Paths.h"
#include "shared/StringUtils.h"
#include "shared/TextEncodings.h"
#include "shared/Trace.h"

namespace settings::tools {

namespace {

// Ends every field of the three backup-list texts. The format has no escape, so this character may
// not occur in a path.
constexpr char16_t kSeparator = u'|';

// Built once, on first use. It is the file-name form of the common profile's name, which the
// profile-file filter compares without case against each file's name.
const CString& commonProfileTitle() {
    static const CString title = encodeFileName(kCommonProfile);
    return title;
}

// Tokens hold seconds as int64ToString writes them, so "1700000000" gives that number. A token
// such as "1/2/3" gives 0, which means no backup time.
int64_t readTime(const CString& token) {
    // A date written by an old version is no time.
    if (token.FindOneOf(u"/:") >= 0) return 0;
    return toInt64(token);
}

}  // namespace

// DriveName is read through its translator, so an empty or "%" name yields a detected letter. The
// letter "E" gives "E:\\". Any target type not listed gives an empty path.
CString GetTargetPath(const CString& profileName) {
    switch (get<backup_target_type>(keys::BackupTargetType, profileName)) {
        case TARGET_DRIVE:
            return get<CString>(keys::DriveName, profileName) + u":\\";
        case TARGET_NETWORK_SHARE:
            return get<CString>(keys::UncBackupPath, profileName);
        case TARGET_FTP:
            return get<CString>(keys::FtpBackupPath, profileName);
        default:
            return CString();
    }
}

// Only the two listing modes fill the filter; any other mode returns categories 0 and an empty
// type list. Each mode has its own pair of keys, so switching modes keeps the other mode's list.
FileFilter GetFileFilter(const CString& profileName) {
    FileFilter filter;
    switch (get<filter_mode>(keys::BackupFilterMode, profileName)) {
        case FILTER_ONLY_LISTED:
            filter.categories = get<DWORD>(keys::FileCategories, profileName);
            filter.types = get<CString>(keys::FileTypes, profileName);
            break;
        case FILTER_ALL_BUT_LISTED:
            filter.categories = get<DWORD>(keys::DisabledFileCategories, profileName);
            filter.types = get<CString>(keys::DeniedFileTypes, profileName);
            break;
        default:
            break;
    }
    return filter;
}

// In a mode other than the two listing ones, nothing is written.
void SetFileFilter(const FileFilter& filter, const CString& profileName) {
    switch (get<filter_mode>(keys::BackupFilterMode, kCurrentUserProfile)) {
        case FILTER_ONLY_LISTED:
            set<DWORD>(keys::FileCategories, filter.categories, profileName);
            set<CString>(keys::FileTypes, filter.types, profileName);
            break;
        case FILTER_ALL_BUT_LISTED:
            set<DWORD>(keys::DisabledFileCategories, filter.categories, profileName);
            set<CString>(keys::DeniedFileTypes, filter.types, profileName);
            break;
        default:
            break;
    }
}

// Builds the three texts in one pass, so the nth field of each text belongs to the nth entry. The
// check throws before any set call, so a rejected list leaves all three keys as they were.
// Example: entries (C:\a, 5, checked) and (D:\b, 0, unchecked) give "C:\a|D:\b|", "5|0|" and
// "1|0|".
void SaveBackupList(const std::list<BackupListEntry>& list) {
    CString paths, times, checks;
    for (const BackupListEntry& entry : list) {
        // Stored, it would read back as two wrong entries.
        if (entry.path.Find(kSeparator) >= 0) throw CEasyException(u"ErrPathHasBar", entry.path, true);
        paths += entry.path + kSeparator;
        times += int64ToString(entry.time) + kSeparator;
        checks += CString(entry.checked ? u"1" : u"0") + kSeparator;
    }
    set<CString>(keys::BackupList, paths, kCurrentUserProfile);
    set<CString>(keys::BackupTimeList, times, kCurrentUserProfile);
    set<CString>(keys::BackupListChecks, checks, kCurrentUserProfile);
}

void LoadBackupList(std::list<BackupListEntry>& list, const CString& profileName) {
    CString paths = get<CString>(keys::BackupList, profileName);
    CString times = get<CString>(keys::BackupTimeList, profileName);
    const CString checks = get<CString>(keys::BackupListChecks, profileName);
    // Without the checks text the whole list is dropped, so paths and times alone never produce
    // entries.
    if (checks.IsEmpty()) paths.Empty(), times.Empty();
    std::vector<CString> pathTokens, timeTokens, checkTokens;
    splitString(paths, kSeparator, &pathTokens);
    splitString(times, kSeparator, &timeTokens);
    splitString(checks, kSeparator, &checkTokens);
    // The last path token never becomes an entry. Written texts end in "|", and the empty rest
    // after it is that last token when the split keeps it: for "a|b|", i takes 0 and 1. A shorter
    // times or checks text gives 0 or unchecked for the missing positions.
    for (size_t i = 0; i + 1 < pathTokens.size(); ++i) {
        BackupListEntry entry;
        entry.path = pathTokens[i];
        entry.time = i < timeTokens.size() ? readTime(timeTokens[i]) : 0;
        entry.checked = i < checkTokens.size() && checkTokens[i] == u"1";
        list.push_back(entry);
    }
}

// Compares the extension and the name without case. So "X.BVPS" passes, and the common profile's
// file is left out whatever its case.
bool OnlyProfileFilesFilter::accept(const CString& path, const WIN32_FIND_DATAW&) {
    const PathParts parts(path);
    return parts.ext.CompareNoCase(u".bvps") == 0 && parts.name.CompareNoCase(commonProfileTitle()) != 0;
}

// The set drops duplicate names and sorts them, so the vector follows CString's ordering.
// Directories are skipped even when their name passes the filter.
std::vector<CString> GetUserList() {
    std::set<CString> names;
    OnlyProfileFilesFilter filter;
    for (FileSystem::FileIterator it(details::ProfileManager::get_profiles_folder(), &filter); !it.atEnd();
         it.next()) {
        if (it.isDirectory()) continue;
        const CString path = it.getPath();
        trace(u"[ <settings_tools.cpp>::GetUserList ] <trace> found file: %s", path);
        names.insert(decodeFileName(PathParts(path).name));
    }
    return std::vector<CString>(names.begin(), names.end());
}

// Reads the profiles folder again on every call, through GetUserList.
bool HasUser(const CString& userName) {
    for (const CString& name : GetUserList()) {
        if (name == userName) return true;
    }
    return false;
}

// Reading EncryptedMessage passes it through its codec translator, which deciphers under the
// stored Password. A failure there is traced and becomes false, and so does an empty message.
bool ValidPassword() {
    try {
        const std::string message = get<std::string>(keys::EncryptedMessage, kCurrentUserProfile);
        return !message.empty() && message == kPasswordCheckText;
    } catch (const std::exception& e) {
        trace(u"[ settings::tools::ValidPassword ] catch std::exception : %s", CString::fromUtf8(e.what()));
    } catch (const CEasyException& e) {
        trace(u"[ <settings_tools.cpp>::ValidPassword ] <error> catch CEasyException: %s", e.GetText(false));
    }
    return false;
}

// The order matters: EncryptedMessage's codec uses the Password already stored. Setting the
// message first would encipher it under the old password.
void StorePassword(const CString& password, const CString& profileName) {
    set<CString>(keys::Password, password, profileName);
    set<std::string>(keys::EncryptedMessage, kPasswordCheckText, profileName);
}

// Does nothing when the key or value is missing or the value is not a text type. On an exception
// from the store, the key is closed and the error is rethrown with the value kept, so a later call
// tries again.
void ApplyInstallLanguage() {
    constexpr REGSAM kReadWrite = 0x2001F;
    constexpr DWORD kBufferCharacters = 1024;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Brimvel\\1.9", 0, kReadWrite, &key) != ERROR_SUCCESS) return;
    // Reads at most 1024 UTF-16 units. The returned size is in bytes and is cut down to units, and
    // the CString stops at the first null, so a trailing terminator in the data is dropped.
    std::u16string buffer(kBufferCharacters, u'\0');
    DWORD type = 0;
    DWORD size = kBufferCharacters * sizeof(char16_t);
    const LONG read = RegQueryValueExW(key, u"Install Language", nullptr, &type,
                                       reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        RegCloseKey(key);
        return;
    }
    buffer.resize(size / sizeof(char16_t));
    CString language(buffer.c_str());
    // Two install names are replaced by fixed texts; any other name is stored as read.
    if (language.CompareNoCase(u"Chinese") == 0) language = u"\u4E2D\u6587";
    else if (language.CompareNoCase(u"Thai") == 0) language = u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22";
    try {
        // Before any user logged on (a first start) the language becomes the
        // one new users are given, so the first user starts in it.
        if (isUserProfileCurrent())
            set<CString>(keys::CurrentLanguage, language, kCurrentUserProfile);
        else
            set<CString>(keys::DefaultGuiLanguage, language, kCommonProfile);
    } catch (...) {
        RegCloseKey(key);
        throw;
    }
    RegDeleteValueW(key, u"Install Language");
    RegCloseKey(key);
}

}  // namespace settings::tools
