/*
 * Checks the default values that a new common profile and a new per-user profile hold, plus rules
 * around them. Each Row names a key, the value get returns for it, and whether it is written to
 * the profile text. expectDefaults reads every key with the getter that matches the row's type and
 * compares through textOf, so values of any type compare as text; it then requires the stored keys
 * to equal exactly the saved rows. The other tests cover the common profile name in another case,
 * enciphered secrets, a value that depends on another key, duplicate registration, the
 * check-period table and some key spellings.
 */
#include <gtest/gtest.h>

#include <any>
#include <set>
#include <stdexcept>

#include "SettingsFixture.h"
#include "platform/time/CTime.h"
#include "settings/CheckPeriod.h"
#include "settings/EncryptionTool.h"
#include "settings/ProfilePassphrase.h"
#include "settings/SettingsEnums.h"
#include "shared/TextEncodings.h"

namespace {

using namespace settings;
using settings::details::ProfileManager;

// A value as the profile text writes it, so values of any type compare.
CString textOf(const std::any& value) {
    // float has no serializer, and serializeParams would throw on it, so it is formatted by hand;
    // ReminderToDays is the float row.
    if (value.type() == typeid(float))
        return FormatString(u"float %s", std::to_string(std::any_cast<float>(value)).c_str());
    return details::serializeParams({{u"v", value}});
}

// saved is false for keys kept only in memory, which must be absent from the stored values.
struct Row {
    const char16_t* key;
    std::any value;  // as read
    bool saved;
};

// Built from local fields, so its seconds depend on the test's time zone; the rows compare against
// a CTime built the same way.
const CTime kDefaultTime(2005, 1, 1, 10, 0, 0);

// Rows of the common profile: the first six are written to the file and the rest are only read,
// such as CurrentUser, which reads as the common profile's own name.
const std::vector<Row>& commonRows() {
    static const std::vector<Row> rows = {
        {keys::AutoUpdateCheckPeriod, CString(), true},
        {keys::AutoUpdateLastCheck, kDefaultTime, true},
        {keys::DefaultGuiLanguage, CString(u"English"), true},
        {keys::ProhibitStarting, false, true},
        {keys::StartMinimized, false, true},
        {keys::ShouldSetPassword, true, true},
        {keys::ConfigDiffMode, 0, false},
        {keys::ConfigIncrementalMode, 0, false},
        {keys::ConfigBackupOnShutdown, BOS_ALL, false},
        {keys::CurrentUser, CString(kCommonProfile), false},
        {keys::OutlookDebugMode, false, false},
    };
    return rows;
}

// Read through the translators of a new profile: the drive fixture has no D,
// encryption is off and the configuration allows one version.
const std::vector<Row>& perUserRows() {
    // FileCategories and DisabledFileCategories hold DWORD values, and get with another type
    // throws std::bad_any_cast, which is why readAs picks the getter from each row's type.
    static const std::vector<Row> rows = {
        {keys::VerifyAlways, true, true},
        {keys::RestrictFileTypes, false, true},
        {keys::UseOverlayIcons, true, true},
        {keys::ProcessOnlyNewFiles, true, true},
        {keys::UseCompression, false, true},
        {keys::UseEncryption, false, true},
        {keys::DetectDrive, true, true},
        {keys::AutoBackup, false, true},
        {keys::UseFtpProxy, false, true},
        {keys::ReminderType, 0, true},
        {keys::ScheduleType, 0, true},
        {keys::ScheduleTime, 0, true},
        {keys::DateTimeFormat, 0, true},
        {keys::CurrentSettingsPage, 0, true},
        {keys::LastBackupSetId, 0, true},
        {keys::LastIndexId, 0, true},
        {keys::FileCategories, DWORD(113), true},
        {keys::DisabledFileCategories, DWORD(113), true},
        {keys::BackupMode, BACKUP_MANUAL, true},
        {keys::BackupFilterMode, FILTER_ALL, true},
        {keys::VersionControlType, VERSION_CONTROL_INCREMENTAL, true},
        {keys::BackupTargetType, TARGET_DRIVE, true},
        {keys::LastBackupTime, kDefaultTime, true},
        {keys::LastReminderShow, kDefaultTime, true},
        {keys::LastAutoBackupTime, kDefaultTime, true},
        {keys::FileTypes, CString(), true},
        {keys::CurrentLanguage, CString(u"English"), true},
        // The fixture's removable drive E, not the free letter D before it.
        {keys::DriveName, CString(u"E"), true},
        {keys::BackupTimeList, CString(), true},
        {keys::BackupListChecks, CString(), true},
        {keys::DefaultEncryptionType, CString(), true},
        {keys::LastBackupPath, CString(), true},
        {keys::BackupList, CString(), true},
        {keys::UncBackupPath, CString(), true},
        {keys::OutlookFolders, CString(), true},
        {keys::FileTypeList, CString(), true},
        {keys::OExpress2Folders, CString(), true},
        {keys::OExpressFolders, CString(), true},
        {keys::DeniedFileTypes, CString(), true},
        {keys::FtpBackupPath, CString(), true},
        {keys::SqlServerDatabases, CString(), true},
        {keys::ExchangeServerData, CString(), true},
        {keys::Password, CString(), true},
        {keys::UncUserName, CString(), true},
        {keys::UncPassword, CString(), true},
        {keys::FtpUserName, CString(), true},
        {keys::FtpPassword, CString(), true},
        {keys::FirewallLogin, CString(), true},
        {keys::FirewallPassword, CString(), true},
        {keys::EncryptedMessage, std::string(), true},
        {keys::IncrementalMaxVersions, 4, true},
        {keys::IncrementalMaxVersionsForced, true, true},
        {keys::DifferentialMaxVersions, 7, true},
        {keys::ShowWizardAtFirstStart, true, true},
        {keys::ScheduleChanged, false, false},
        {keys::MonitoredListUpdateNeeded, false, false},
        {keys::DateTimeFormatString, CString(u"%x %X"), false},
        {keys::ReminderToDays, 1.0f, false},
        {keys::MaxStoredVersions, 1, false},
    };
    return rows;
}

// Chooses the get<T> that matches the expected value's dynamic type, because get must be called
// with the stored type; an unlisted type is reported as a failure and an empty any is returned.
std::any readAs(const CString& key, const std::any& like, const CString& profile) {
    if (like.type() == typeid(bool)) return get<bool>(key, profile);
    if (like.type() == typeid(int)) return get<int>(key, profile);
    if (like.type() == typeid(DWORD)) return get<DWORD>(key, profile);
    if (like.type() == typeid(float)) return get<float>(key, profile);
    if (like.type() == typeid(CString)) return get<CString>(key, profile);
    if (like.type() == typeid(std::string)) return get<std::string>(key, profile);
    if (like.type() == typeid(CTime)) return get<CTime>(key, profile);
    if (like.type() == typeid(BosMode)) return get<BosMode>(key, profile);
    if (like.type() == typeid(backupmode)) return get<backupmode>(key, profile);
    if (like.type() == typeid(filter_mode)) return get<filter_mode>(key, profile);
    if (like.type() == typeid(e_version_control_type)) return get<e_version_control_type>(key, profile);
    if (like.type() == typeid(backup_target_type)) return get<backup_target_type>(key, profile);
    ADD_FAILURE() << "no reader for " << CString(key);
    return {};
}

// Compares each key's value first, then collects the keys actually stored and requires set
// equality, so a saved row missing from storage and a transient key that got stored both fail.
void expectDefaults(const std::vector<Row>& rows, const CString& profileName) {
    std::set<CString> saved;
    for (const Row& row : rows) {
        EXPECT_EQ(textOf(readAs(row.key, row.value, profileName)), textOf(row.value)) << CString(row.key);
        if (row.saved) saved.insert(row.key);
    }
    // The text holds exactly the saved keys: none missing, no transient one.
    std::set<CString> written;
    for (const auto& [key, value] : SettingsFixture::storedValues(SettingsFixture::profile(profileName)))
        written.insert(key);
    EXPECT_EQ(written, saved);
}

TEST_F(SettingsFixture, CommonProfileDefaults) {
    expectDefaults(commonRows(), kCommonProfile);
}

TEST_F(SettingsFixture, PerUserProfileDefaults) {
    addUser(u"alice");
    expectDefaults(perUserRows(), u"alice");
}

// The common keys go to the common profile name in any letter case: the lowercase form gets
// DefaultGuiLanguage but not per-user keys such as UseOverlayIcons, and a user profile has no
// CurrentUser.
TEST_F(SettingsFixture, TheCommonNameInAnyCaseGetsTheCommonKeys) {
    UserProfile lower(u"brimvelcommonprofile");
    lower.registerProperties();
    EXPECT_EQ(lower.get<CString>(keys::DefaultGuiLanguage), u"English");
    EXPECT_THROW(lower.get<bool>(keys::UseOverlayIcons), std::runtime_error);
    addUser(u"alice");
    EXPECT_THROW(get<CString>(keys::CurrentUser, u"alice"), std::runtime_error);
}

// Password is stored as non-empty bytes that decrypt, with the profile passphrase under DES, to
// the empty default, so the store does not hold the plain value.
TEST_F(SettingsFixture, SecretsAreStoredEnciphered) {
    UserProfile& alice = addUser(u"alice");
    const std::any stored = storedValues(alice).at(keys::Password);
    const std::string bytes = std::any_cast<std::string>(stored);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(CEncryptionTool(cstringToBytes(profilePassphrase()), u"DES").Decrypt(bytes), "");
}

// DefaultEncryptionType reads empty while UseEncryption is false and reads AES once it is set to
// true.
TEST_F(SettingsFixture, EncryptionTypeReadsOnlyWhileEncryptionIsOn) {
    addUser(u"alice");
    EXPECT_EQ(get<CString>(keys::DefaultEncryptionType, u"alice"), u"");
    set<bool>(keys::UseEncryption, true, u"alice");
    EXPECT_EQ(get<CString>(keys::DefaultEncryptionType, u"alice"), u"AES");
}

// A second addProperty for an existing key throws with the key in the message and leaves the
// registered value false in place, not the new default true.
TEST_F(SettingsFixture, RegisteringAKeyTwiceThrows) {
    UserProfile& alice = addUser(u"alice");
    try {
        alice.addProperty<bool>(keys::UseCompression, true, nullptr, true);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[ addProperty ] property: 'Use Compression' already exists");
    }
    EXPECT_FALSE(get<bool>(keys::UseCompression, u"alice"));
}

// deserialize resets keys that are missing from the text to their defaults: ReminderType, set to 2
// just before, reads 0 afterwards.
TEST_F(SettingsFixture, ATextWithoutAKeyLeavesItsDefault) {
    UserProfile& alice = addUser(u"alice");
    set<int>(keys::ReminderType, 2, u"alice");
    EXPECT_TRUE(alice.deserialize(u"<params><param name='Use Compression' type='bool' fver='1'>1</param></params>"));
    EXPECT_TRUE(get<bool>(keys::UseCompression, u"alice"));
    EXPECT_EQ(get<int>(keys::ReminderType, u"alice"), 0);
    EXPECT_TRUE(alice.isModified());
}

// The table is ordered by id, and each entry's name and period in seconds are pinned exactly.
TEST(CheckPeriods, TableAndLookup) {
    const struct {
        int id;
        const char16_t* name;
        int64_t seconds;
    } expected[] = {{0, u"Never", 3153600000},
                    {1, u"StartUp", 0},
                    {2, u"Daily", 86400},
                    {3, u"Weekly", 604800},
                    {4, u"Monthly", 2592000}};
    for (size_t i = 0; i < 5; ++i) {
        const CheckPeriod& period = checkPeriods()[i];
        EXPECT_EQ(period.id, expected[i].id);
        EXPECT_EQ(period.name, expected[i].name);
        EXPECT_EQ(period.seconds, expected[i].seconds);
    }
    // findCheckPeriod ignores case when matching names and throws std::invalid_argument for any
    // name it does not know, the empty one included.
    EXPECT_EQ(findCheckPeriod(u"wEEKLY").id, 3);
    try {
        findCheckPeriod(u"");  // what a new common profile holds
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "no such CheckPeriod.");
    }
}

// Pins the exact spellings, including the trailing space in ConfigDiffMode's key, because profile
// texts are matched by these strings.
TEST(SettingsKeys, RecordNamesAndSpelling) {
    EXPECT_EQ(CString(kBsiRecordName), u"///BSI///");
    EXPECT_EQ(CString(kPasswordRecordName), u"///PSWD///");
    EXPECT_EQ(CString(keys::ConfigDiffMode), u"Config diff-mode settings ");
}

}  // namespace
