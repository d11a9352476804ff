// Conversion of version-1.9 settings from fixture hives.
#include "settings/SettingsConverter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>

#include "platform/registry/Registry.h"
#include "platform/time/CTime.h"
#include "settings/EncryptionTool.h"
#include "settings/ProfileManager.h"
#include "settings/ProfilePassphrase.h"
#include "settings/ProfileText.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/TextEncodings.h"
#include "shared/UserAccounts.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using compatibility::SettingsConverter;
using settings::details::ProfileManager;

// Location of the 1.9 settings: the fixture writes them under the current user's hive, and the
// tests also create and check the same key under the machine hive.
constexpr char16_t kOldKey[] = u"Software\\Brimvel\\1.9";

// A 1.9 secret: the text with its terminator, enciphered under the 8-bit
// passphrase.
std::string oldSecret(const std::string& text, const char16_t* method) {
    // The method name picks the cipher: the fixture uses "AES" for the password and "DES" for the
    // FTP password, and the converted values must read back as the plain text.
    return CEncryptionTool(toAnsiString(settings::profilePassphrase()), method).Encrypt(text + '\0');
}

// Packs eight 16-bit fields, low byte first, in the Windows SYSTEMTIME order: year, month, day of
// week, day, hour, minute, second, milliseconds. Day of week and milliseconds stay 0, giving 16
// bytes; for 2008 the first two are 0xD8 and 0x07.
std::string systemTime(int year, int month, int day, int hour, int minute, int second) {
    std::string bytes;
    for (int field : {year, month, 0, day, hour, minute, second, 0}) {
        bytes += static_cast<char>(field & 0xFF);
        bytes += static_cast<char>(field >> 8);
    }
    return bytes;
}

// Points the per-user config and data folders and the system config folder into a temporary tree,
// so the converter and the settings read and write only there, while the 1.9 values go through the
// registry calls on `key`.
class SettingsConversion : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"config", "data", "system"}) fs::create_directories(tree / folder);
        env.emplace_back("XDG_CONFIG_HOME", (tree / "config").string());
        env.emplace_back("XDG_DATA_HOME", (tree / "data").string());
        env.emplace_back("BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string());
        user = CSystem::GetCurrentUserName();
        // A marker of application data: ConvertsTheOldValues expects it kept, and
        // WithoutOldSettings expects it gone only when there is neither a 1.9 key nor a profile.
        tree.write("data/brimvel/Logs/general.xml", "<log/>");
    }
    void TearDown() override {
        // Settings are shut down first so the next test's initialize starts from its own tree;
        // closeKey then drops any handle a test left open.
        settings::shutdown();
        closeKey();
    }

    void openOldKey() {
        // Creates the key if needed and leaves its handle in `key`; setDword, setText and
        // setBinary write through that handle until closeKey.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kOldKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
    }
    void closeKey() {
        if (key) RegCloseKey(key);
        key = nullptr;
    }
    void setDword(const char16_t* name, DWORD value) {
        // Only the low 16 bits reach the registry, little-endian: 5 becomes 05 00 00 00. Every
        // value the fixture writes is between 0 and 5.
        const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), 0, 0};
        RegSetValueExW(key, name, 0, REG_DWORD, bytes, 4);
    }
    void setText(const char16_t* name, const std::u16string& text) {
        // The byte count covers the UTF-16 terminator: "E" is two code units with it, so 4 bytes.
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * 2));
    }
    void setBinary(const char16_t* name, const std::string& bytes) {
        RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
    }

    // A whole 1.9 key, and the same key under the machine.
    void writeOldSettings() {
        openOldKey();
        setDword(u"Use Flash", 1);
        setText(u"Flash Drive Name", u"E");
        setDword(u"Max Stored Versions", 5);
        setDword(u"Differential Max Versions", 3);
        setDword(u"Use Overlay Icons", 0);
        // Written as text where a DWORD is read, so the converted value is expected to fall back
        // to its default, false.
        setText(u"Use Compression", u"1");
        setDword(u"Backup Filter Mode", 2);
        setText(u"Backup List", u"/home/a/Docs|");
        setBinary(u"Last Backup Time", std::string(8, '\1'));
        setBinary(u"Last Reminder Show", systemTime(2008, 3, 4, 5, 6, 7));
        setBinary(u"Password", oldSecret("secret", u"AES"));
        setBinary(u"FTP Password", oldSecret("ftp pass", u"DES"));
        // Plain bytes, not a 1.9 cipher text; the converted UncPassword is expected to read as an
        // empty string.
        setBinary(u"Unc Password", "not enciphered");
        // The embedded zero byte is why the length 4 is given explicitly; the converted message
        // must keep all four bytes.
        setBinary(u"EncryptedMessage", std::string("\x01\x02\x00\x03", 4));
        HKEY machine = nullptr;
        // The machine copy is only created and closed: ConvertsTheOldValues expects the conversion
        // to remove it, and NothingWithoutAFolder expects it left in place.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kOldKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr);
        RegCloseKey(machine);
    }

    static void convert(const CString& folder, const CString& language) {
        // An empty folder makes Convert write nothing, as NothingWithoutAFolder checks.
        SettingsConverter(SettingsConverter::Parameters{folder, language}).Convert();
    }

    // Starts the settings as the program would and loads the user.
    bool startAndLoadUser() {
        bool created = false;
        // True only if initialize finds existing settings (created stays false), which here means
        // the converter wrote them, and the user's profile loads without being created, since the
        // second argument is false.
        return settings::initialize(created) && !created && settings::loadUserProfile(user, false);
    }

    fs::path profileFile(const CString& name) const { return ProfileManager::get_profile_file(name).toUtf8(); }

    testsupport::TempTree tree;
    std::list<testsupport::ScopedEnv> env;
    CString user;
    HKEY key = nullptr;
};

TEST_F(SettingsConversion, ConvertsTheOldValues) {
    writeOldSettings();
    convert(u"/opt/brimvel", u"Deutsch");
    HKEY machine = nullptr;
    // A nonzero result means the machine key can no longer be opened: the conversion removed it.
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOldKey, 0, KEY_READ, &machine), 0);
    EXPECT_TRUE(fs::exists(tree / "data/brimvel/Logs/general.xml"));

    ASSERT_TRUE(startAndLoadUser());
    using settings::get;
    // "Use Flash" set to 1 makes the target a drive.
    EXPECT_EQ(get<settings::backup_target_type>(keys::BackupTargetType, user), settings::TARGET_DRIVE);
    EXPECT_EQ(get<CString>(keys::DriveName, user), u"E");
    EXPECT_EQ(get<int>(keys::IncrementalMaxVersions, user), 5);
    EXPECT_EQ(get<int>(keys::DifferentialMaxVersions, user), 3);
    EXPECT_FALSE(get<bool>(keys::UseOverlayIcons, user));
    EXPECT_FALSE(get<bool>(keys::UseCompression, user));  // of another type: the default
    EXPECT_EQ(get<settings::filter_mode>(keys::BackupFilterMode, user), settings::FILTER_ALL_BUT_LISTED);
    EXPECT_EQ(get<CString>(keys::BackupList, user), u"/home/a/Docs|");
    EXPECT_EQ(get<CTime>(keys::LastBackupTime, user), CTime(2005, 1, 1, 10, 0, 0));
    EXPECT_EQ(get<CTime>(keys::LastReminderShow, user), CTime(2008, 3, 4, 5, 6, 7));
    EXPECT_EQ(get<CString>(keys::Password, user), u"secret");
    EXPECT_EQ(get<CString>(keys::FtpPassword, user), u"ftp pass");
    EXPECT_EQ(get<CString>(keys::UncPassword, user), u"");
    // The language passed to the converter does not become the user's language; it becomes the
    // common profile's default GUI language.
    EXPECT_EQ(get<CString>(keys::CurrentLanguage, user), u"English");
    EXPECT_EQ(get<CString>(keys::DefaultGuiLanguage, settings::kCommonProfile), u"Deutsch");
    EXPECT_FALSE(get<bool>(keys::ShouldSetPassword, settings::kCommonProfile));
    // The message is kept as its bytes; the password is enciphered again.
    auto& profile = *ProfileManager::check()->find_profile(user)->second;
    EXPECT_EQ(std::any_cast<std::string>(profile.find_property(keys::EncryptedMessage)->second),
              std::string("\x01\x02\x00\x03", 4));
    EXPECT_EQ(std::any_cast<std::string>(profile.find_property(keys::Password)->second).find("secret"),
              std::string::npos);
}

// The rows expect a nonzero "Use Flash" to give a drive even with "Use FTP" set, "Use FTP" 1
// without "Use Flash" to give FTP, and a network share when neither is set or both are 0.
TEST_F(SettingsConversion, TargetTypeRule) {
    const struct {
        int useFlash, useFtp;  // -1: missing
        settings::backup_target_type type;
    } cases[] = {{1, 1, settings::TARGET_DRIVE}, {-1, 1, settings::TARGET_FTP}, {-1, -1, settings::TARGET_NETWORK_SHARE},
                 {0, 0, settings::TARGET_NETWORK_SHARE}};
    for (const auto& c : cases) {
        // The whole key is deleted each round so no value from the previous row carries over.
        RegDeleteTreeW(HKEY_CURRENT_USER, kOldKey);
        openOldKey();
        if (c.useFlash >= 0) setDword(u"Use Flash", static_cast<DWORD>(c.useFlash));
        if (c.useFtp >= 0) setDword(u"Use FTP", static_cast<DWORD>(c.useFtp));
        // Closed before converting, and before the next round's openOldKey replaces the handle.
        closeKey();
        convert(u"/opt/brimvel", u"");
        ASSERT_TRUE(startAndLoadUser());
        EXPECT_EQ(settings::get<settings::backup_target_type>(keys::BackupTargetType, user), c.type)
            << c.useFlash << " " << c.useFtp;
        // Shut down so the next round's conversion and initialize start over.
        settings::shutdown();
    }
}

// The persistent values with the secrets deciphered (their cipher text
// differs by its random salt from run to run).
std::map<CString, CString> settledValues(const CString& user) {
    auto& profile = *ProfileManager::check()->find_profile(user)->second;
    std::map<CString, std::any> stored;
    // Parses the profile's own serialized text back into stored values, the form a profile file
    // holds.
    settings::details::readParams(profile.serialize(), stored, true);
    std::map<CString, CString> values;
    // Each secret is read through get, which deciphers it, then dropped from the stored map so its
    // salted cipher text stays out of the comparison.
    for (const char16_t* secret : {keys::Password, keys::UncUserName, keys::UncPassword, keys::FtpUserName,
                                   keys::FtpPassword, keys::FirewallLogin, keys::FirewallPassword}) {
        values[secret] = settings::get<CString>(secret, user);
        stored.erase(secret);
    }
    // Everything else is compared as one serialized text under a label that is not a key.
    values[u"(the rest)"] = settings::details::serializeParams(stored);
    return values;
}

TEST_F(SettingsConversion, RunningTwiceGivesTheSameSettings) {
    writeOldSettings();
    // writeOldSettings leaves the user key open.
    closeKey();
    convert(u"/opt/brimvel", u"Deutsch");
    ASSERT_TRUE(startAndLoadUser());
    const auto first = settledValues(user);
    // Settings stop before the second conversion, so it runs over the profile already on disk.
    settings::shutdown();
    convert(u"/opt/brimvel", u"Deutsch");
    ASSERT_TRUE(startAndLoadUser());
    EXPECT_EQ(settledValues(user), first);
    EXPECT_EQ(first.at(keys::Password), u"secret");
}

// No 1.9 key is written here. With neither key nor profile, the rows expect no user file, the app
// data removed and a password prompt. A valid profile is kept with its values; a damaged one stays
// as a file and the prompt is asked for.
TEST_F(SettingsConversion, WithoutOldSettings) {
    const struct {
        const char* name;
        const char* existingProfile;  // null: none; "damaged": not a profile
        bool userFile;                // a profile file of the user afterwards
        bool appDataKept;
        bool shouldSetPassword;
    } cases[] = {
        {"neither key nor profile", nullptr, false, false, true},
        {"an existing profile", "valid", true, true, false},
        {"a damaged profile", "damaged", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored each round, since the first row expects the conversion to delete it.
        tree.write("data/brimvel/Logs/general.xml", "<log/>");
        // Removes every profile and the common settings of the last round.
        fs::remove_all(tree / "config");
        if (c.existingProfile) {
            bool created = false;
            ASSERT_TRUE(settings::initialize(created));
            // Creates the user's profile; ReminderType 2 then serves as a marker that must survive
            // the conversion.
            ASSERT_TRUE(settings::loadUserProfile(user, true));
            settings::set<int>(keys::ReminderType, 2, user);
            ASSERT_TRUE(settings::saveUserProfile(user));
            settings::shutdown();
            // Overwrites the saved profile with text that is not a profile.
            if (std::string(c.existingProfile) == "damaged") std::ofstream(profileFile(user)) << "damaged";
        }
        convert(u"/opt/brimvel", u"Dansk");
        EXPECT_EQ(fs::exists(profileFile(user)), c.userFile);
        EXPECT_EQ(fs::exists(tree / "data/brimvel/Logs/general.xml"), c.appDataKept);
        // Starting at true makes the check below test what initialize writes, not the initial
        // value.
        bool created = true;
        ASSERT_TRUE(settings::initialize(created));
        // The conversion must have written the common settings even without a 1.9 key.
        EXPECT_FALSE(created);
        EXPECT_EQ(settings::get<bool>(keys::ShouldSetPassword, settings::kCommonProfile), c.shouldSetPassword);
        EXPECT_EQ(settings::get<CString>(keys::DefaultGuiLanguage, settings::kCommonProfile), u"Dansk");
        // Only the valid profile is loaded: its language is replaced by the converter's, and the
        // marker value is kept.
        if (std::string(c.existingProfile ? c.existingProfile : "") == "valid") {
            ASSERT_TRUE(settings::loadUserProfile(user, false));
            EXPECT_EQ(settings::get<CString>(keys::CurrentLanguage, user), u"Dansk");
            EXPECT_EQ(settings::get<int>(keys::ReminderType, user), 2);
        }
        settings::shutdown();
    }
}

// With an empty install folder the conversion changes nothing: no profiles folder appears and the
// machine key is still there.
TEST_F(SettingsConversion, NothingWithoutAFolder) {
    writeOldSettings();
    convert(u"", u"Deutsch");
    EXPECT_FALSE(fs::exists(tree / "config/brimvel/profiles"));
    HKEY machine = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOldKey, 0, KEY_READ, &machine), 0);
    RegCloseKey(machine);
}

}  // namespace
