// Backup list, filters, target path, users, password check, install language.
#include "settings/SettingsTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SettingsFixture.h"
#include "platform/registry/Registry.h"
#include "settings/SettingsEnums.h"
#include "settings/Translators.h"
#include "shared/EasyException.h"
#include "shared/TextEncodings.h"

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
namespace tools = settings::tools;
using settings::get;
using settings::kCurrentUserProfile;
using settings::set;

// Adds alice and makes her current, so kCurrentUserProfile and the tools called without a profile
// act on her.
class SettingsTools : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"alice");
    }
    // Writes the three parallel lists directly, skipping SaveBackupList, so LoadBackupList can be
    // fed texts SaveBackupList would never write.
    static void setList(const char16_t* paths, const char16_t* times, const char16_t* checks) {
        set<CString>(keys::BackupList, paths, u"alice");
        set<CString>(keys::BackupTimeList, times, u"alice");
        set<CString>(keys::BackupListChecks, checks, u"alice");
    }
};

TEST_F(SettingsTools, BackupListRoundTrip) {
    std::list<tools::BackupListEntry> list = {{u"/home/a/Docs", true, 100}, {u"%USERPROFILE%/Music", false, 0}};
    tools::SaveBackupList(list);
    // Every entry is ended by a bar; checked becomes 1 or 0, and the time its decimal number.
    EXPECT_EQ(get<CString>(keys::BackupList, u"alice"), u"/home/a/Docs|%USERPROFILE%/Music|");
    EXPECT_EQ(get<CString>(keys::BackupTimeList, u"alice"), u"100|0|");
    EXPECT_EQ(get<CString>(keys::BackupListChecks, u"alice"), u"1|0|");
    // LoadBackupList appends to what the list already holds: the pre-set entry stays first, so two
    // saved entries give three.
    std::list<tools::BackupListEntry> loaded = {{u"kept", false, 1}};
    tools::LoadBackupList(loaded, kCurrentUserProfile);
    ASSERT_EQ(loaded.size(), 3u);
    auto entry = std::next(loaded.begin());
    EXPECT_EQ(entry->path, u"/home/a/Docs");
    EXPECT_TRUE(entry->checked);
    EXPECT_EQ(entry->time, 100);
    ++entry;
    EXPECT_EQ(entry->path, u"%USERPROFILE%/Music");
    EXPECT_FALSE(entry->checked);

    // An empty list saves as empty text and loads as no entries.
    tools::SaveBackupList({});
    EXPECT_EQ(get<CString>(keys::BackupList, u"alice"), u"");
    loaded.clear();
    tools::LoadBackupList(loaded, u"alice");
    EXPECT_TRUE(loaded.empty());
}

TEST_F(SettingsTools, LoadingBackupListTexts) {
    const struct {
        const char16_t* paths;
        const char16_t* times;
        const char16_t* checks;
        std::vector<tools::BackupListEntry> expected;
    } cases[] = {
        {u"a|b|", u"5|", u"1|", {{u"a", true, 5}, {u"b", false, 0}}},
        {u"a|b", u"1|2", u"1|1", {{u"a", true, 1}}},
        {u"a|", u"10/12/2007 10:00|", u"1|", {{u"a", true, 0}}},
        {u"a|", u"-7x|", u"2|", {{u"a", false, -7}}},
        {u"a|b|", u"1|2|", u"", {}},
    };
    // Traced rows: "a|b|" with one time and one check gives b the defaults false and 0. A path not
    // ended by a bar is dropped, leaving only a. A date reads as time 0, "-7x" reads as -7, and a
    // check other than "1" reads as false. An empty check list gives no entries at all, though
    // paths are stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.paths).toUtf8() + " " + CString(c.times).toUtf8());
        setList(c.paths, c.times, c.checks);
        std::list<tools::BackupListEntry> loaded;
        tools::LoadBackupList(loaded, u"alice");
        ASSERT_EQ(loaded.size(), c.expected.size());
        auto entry = loaded.begin();
        for (const auto& expected : c.expected) {
            EXPECT_EQ(entry->path, expected.path);
            EXPECT_EQ(entry->checked, expected.checked);
            EXPECT_EQ(entry->time, expected.time);
            ++entry;
        }
    }
}

// One path containing a bar throws ErrPathHasBar naming that path, and nothing is saved: not even
// the valid first entry replaces the old list.
TEST_F(SettingsTools, APathWithABarIsRefused) {
    setList(u"old|", u"0|", u"1|");
    try {
        tools::SaveBackupList({{u"/home/a/x", true, 0}, {u"/home/a/b|c", true, 0}});
        ADD_FAILURE() << "no exception";
    } catch (const CEasyException& e) {
        EXPECT_EQ(e.message(), u"ErrPathHasBar");
        EXPECT_EQ(e.detail1(), u"/home/a/b|c");
    }
    EXPECT_EQ(get<CString>(keys::BackupList, u"alice"), u"old|");
}

TEST_F(SettingsTools, TargetPathFollowsTheTargetType) {
    set<CString>(keys::DriveName, u"E", u"alice");
    set<CString>(keys::UncBackupPath, u"\\\\nas\\Share\\b", u"alice");
    set<CString>(keys::FtpBackupPath, u"ftp://host/b", u"alice");
    const struct {
        int type;
        CString path;
    } cases[] = {{0, u"E:\\"}, {1, u"\\\\nas\\Share\\b"}, {2, u"ftp://host/b"}, {5, u""}};
    // Type 0 gives the drive letter followed by ":\", 1 the share path, 2 the FTP path, and the
    // unknown type 5 an empty path.
    for (const auto& c : cases) {
        set<settings::backup_target_type>(keys::BackupTargetType, static_cast<settings::backup_target_type>(c.type),
                                          u"alice");
        EXPECT_EQ(tools::GetTargetPath(u"alice"), c.path) << c.type;
    }
    set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, u"alice");
    // With no drive name stored, the path uses the detected drive letter.
    set<CString>(keys::DriveName, u"", u"alice");
    EXPECT_EQ(tools::GetTargetPath(u"alice"), settings::DriveNameTranslator::detectedLetter() + u":\\");
}

// ONLY_LISTED reads FileCategories and FileTypes, and ALL_BUT_LISTED the disabled categories and
// denied types. ALL reports 0 and empty text, whatever is stored.
TEST_F(SettingsTools, FileFilterFollowsTheFilterMode) {
    set<DWORD>(keys::FileCategories, 1, u"alice");
    set<CString>(keys::FileTypes, u"*.doc", u"alice");
    set<DWORD>(keys::DisabledFileCategories, 2, u"alice");
    set<CString>(keys::DeniedFileTypes, u"*.tmp", u"alice");
    const struct {
        settings::filter_mode mode;
        DWORD categories;
        const char16_t* types;
    } cases[] = {{settings::FILTER_ALL, 0, u""},
                 {settings::FILTER_ONLY_LISTED, 1, u"*.doc"},
                 {settings::FILTER_ALL_BUT_LISTED, 2, u"*.tmp"}};
    for (const auto& c : cases) {
        set<settings::filter_mode>(keys::BackupFilterMode, c.mode, u"alice");
        const tools::FileFilter filter = tools::GetFileFilter(u"alice");
        EXPECT_EQ(filter.categories, c.categories) << c.mode;
        EXPECT_EQ(filter.types, c.types) << c.mode;
        // SetFileFilter writes only the pair of the current mode: under ALL the change still reads
        // as 0, and the ALL_BUT_LISTED row still sees 2 after the ONLY_LISTED row stored 64.
        tools::SetFileFilter({u"*.new", 64}, kCurrentUserProfile);
        const tools::FileFilter changed = tools::GetFileFilter(u"alice");
        EXPECT_EQ(changed.categories, c.mode == settings::FILTER_ALL ? 0u : 64u);
    }
}

TEST_F(SettingsTools, UserListHoldsProfileFilesOnly) {
    ASSERT_TRUE(settings::loadUserProfile(u"Alice", true));
    ASSERT_TRUE(settings::loadUserProfile(u"bob", true));
    ASSERT_TRUE(settings::saveUserProfile(u"bob"));  // leaves a ".backup"
    const fs::path folder = profilesFolder().toUtf8();
    std::ofstream(folder / (encodeFileName(u"carol").toUtf8() + ".bvps.temp")) << "x";
    std::ofstream(folder / "notes.txt") << "x";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / (encodeFileName(u"dave").toUtf8() + ".bvps")) << "x";
    EXPECT_EQ(tools::GetUserList(), (std::vector<CString>{u"Alice", u"bob"}));
    EXPECT_TRUE(tools::HasUser(u"Alice"));
    EXPECT_FALSE(tools::HasUser(u"alice"));
    EXPECT_FALSE(tools::HasUser(settings::kCommonProfile));
}

// With no password stored, the check fails. The check text is stored under the password current at
// that moment, so a later password change makes the check fail.
TEST_F(SettingsTools, PasswordCheck) {
    EXPECT_FALSE(tools::ValidPassword());
    set<CString>(keys::Password, u"secret", u"alice");
    set<std::string>(keys::EncryptedMessage, tools::kPasswordCheckText, u"alice");
    EXPECT_TRUE(tools::ValidPassword());
    set<CString>(keys::Password, u"other", u"alice");
    EXPECT_FALSE(tools::ValidPassword());
    EXPECT_EQ(std::string(tools::kPasswordCheckText).size(), 25u);
    // Storing a password stores its check text anew under it.
    tools::StorePassword(u"newer", u"alice");
    EXPECT_EQ(get<CString>(keys::Password, u"alice"), u"newer");
    EXPECT_TRUE(tools::ValidPassword());
}

// A first start reads the install language before any user logged on: the
// first user's new profile is given it.
class InstallLanguageAtFirstStart : public SettingsFixture {};

// With no user profile current, ApplyInstallLanguage must not throw. It deletes the value, and the
// next profile created gets the language.
TEST_F(InstallLanguageAtFirstStart, BecomesTheLanguageOfNewUsers) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Brimvel\\1.9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              0);
    const std::u16string value(u"Suomi");
    RegSetValueExW(key, u"Install Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    ASSERT_FALSE(settings::isUserProfileCurrent());
    EXPECT_NO_THROW(tools::ApplyInstallLanguage());
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Install Language", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    ASSERT_TRUE(settings::loadUserProfile(u"newcomer", true));
    EXPECT_EQ(get<CString>(keys::CurrentLanguage, kCurrentUserProfile), u"Suomi");
}

TEST_F(SettingsTools, InstallLanguageIsTakenOnce) {
    const struct {
        const char16_t* stored;
        const char16_t* language;
    } cases[] = {{u"chinese", u"\u4E2D\u6587"},
                 {u"Thai", u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"},
                 {u"Deutsch", u"Deutsch"}};
    // Each round stores a name, applies it and expects the value deleted, so a language is taken
    // only once. The first two names read back in another spelling than the one stored; the third
    // reads back as stored.
    for (const auto& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Brimvel\\1.9", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  0);
        const std::u16string value(c.stored);
        RegSetValueExW(key, u"Install Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * 2));
        tools::ApplyInstallLanguage();
        EXPECT_EQ(get<CString>(keys::CurrentLanguage, u"alice"), c.language);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(key, u"Install Language", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
        RegCloseKey(key);
    }
    // Without the value, or the key, nothing changes.
    tools::ApplyInstallLanguage();
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Brimvel");
    tools::ApplyInstallLanguage();
    EXPECT_EQ(get<CString>(keys::CurrentLanguage, u"alice"), u"Deutsch");
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Brimvel\\1.9", 0, KEY_READ, &key), 0);
}

}  // namespace
