// config.ini and the backup modes it offers.
#include "settings/ConfigIni.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "settings/ModesSupport.h"
#include "settings/SettingsEnums.h"

namespace {

namespace keys = settings::keys;
using settings::get;
using settings::kCommonProfile;
using settings::set;

// Fixture whose writeIni replaces the config.ini in the fixture's tree with raw text, so each test
// controls exactly what the readers see.
class ConfigIni : public SettingsFixture {
protected:
    void writeIni(const std::string& text) { tree.write("system/config.ini", text); }
};

TEST_F(ConfigIni, ReadersFollowThePrivateProfileRules) {
    // The path points into the tree's system folder, and before the file exists both readers fall
    // back to the default they are given.
    EXPECT_EQ(getConfigIniPath(), tree.at("system/config.ini"));
    EXPECT_EQ(readConfigIniString(u"Modes support", u"Incremental", u"dflt"), u"dflt");
    EXPECT_EQ(readConfigIniInt(u"Modes support", u"Incremental", 9), 9);
    // The text mixes CRLF and LF endings, puts bytes and a comment before any section, pads the
    // section name and changes its case, and adds trailing words after a number, an empty value, a
    // commented-out key, a quoted value, a duplicate key and a second copy of the section.
    writeIni("\xEF\xBB\xBF; installation options\r\n"
             "[Other]\nIncremental=7\n"
             "[ MODES SUPPORT ]\r\n"
             "  incremental = 12 versions \r\n"
             "Differential=\n"
             ";Name=commented\n"
             "Name = \"quoted value\" \n"
             "Name=second\n"
             "[modes support]\nLater=1\n");
    // Section and key match ignoring case and padding, and the number is taken from the leading
    // digits, so "12 versions" gives 12.
    EXPECT_EQ(readConfigIniInt(u"Modes support", u"Incremental", 0), 12);
    // An empty value counts as absent for the integer reader, so the default 4 comes back.
    EXPECT_EQ(readConfigIniInt(u"Modes support", u"Differential", 4), 4);
    // The first of the two Name lines wins and its quotes are stripped, although the key is asked
    // for as "name".
    EXPECT_EQ(readConfigIniString(u"Modes support", u"name", u""), u"quoted value");
    // A line starting with a semicolon is a comment, not a key called ";Name".
    EXPECT_EQ(readConfigIniString(u"Modes support", u";Name", u"none"), u"none");
    // Only the first section with a matching name is searched, so Later in the repeated section is
    // not found.
    EXPECT_EQ(readConfigIniString(u"Modes support", u"Later", u"first section only"), u"first section only");
    EXPECT_EQ(readConfigIniInt(u"Other", u"Incremental", 0), 7);
}

TEST_F(ConfigIni, SectionsAreReadWhole) {
    std::string longSection = "[Custom Items]\n   a=1   \n; a comment\n\n";
    for (int i = 0; i < 400; ++i) longSection += "item" + std::to_string(i) + "=/home/user/folder\n";
    longSection += "[Next]\nb=2\n";
    writeIni(longSection);
    std::vector<CString> lines = {u"kept"};
    // The section name is matched ignoring case, and lines are appended, so the existing "kept"
    // entry stays at index 0.
    readConfigIniSection(u"custom items", lines);
    // 1 kept entry, a=1 with its padding trimmed, and 400 items make 402; the comment, the blank
    // line and [Next] are left out.
    ASSERT_EQ(lines.size(), 402u);
    EXPECT_EQ(lines[1], u"a=1");
    EXPECT_EQ(lines[401], u"item399=/home/user/folder");
    // A value is cut where the private-profile buffer ends.
    writeIni("[S]\nk=" + std::string(3000, 'x') + "\n");
    EXPECT_EQ(readConfigIniString(u"S", u"k", u"").GetLength(), 1999);
}

// A missing Incremental or Differential reads as 0; BackupOnShutdownOf gives BOS_SESSION_END for
// "system", BOS_PROGRAM_EXIT for one other name, and BOS_ALL when it is Both, empty, unrecognised
// or absent.
TEST_F(ConfigIni, ModesSupportIsCopiedIntoTheCommonProfile) {
    const struct {
        const char* text;
        int incremental, differential;
        settings::BosMode mode;
    } cases[] = {
        {"", 0, 0, settings::BOS_ALL},
        {"[Modes support]\nIncremental=3\nDifferential=1\nBackupOnShutdownOf=system\n", 3, 1,
         settings::BOS_SESSION_END},
        {"[Modes support]\nBackupOnShutdownOf=BRIMVEL\n", 0, 0, settings::BOS_PROGRAM_EXIT},
        {"[Modes support]\nBackupOnShutdownOf=Both\n", 0, 0, settings::BOS_ALL},
        {"[Modes support]\nBackupOnShutdownOf=\n", 0, 0, settings::BOS_ALL},
        {"[Modes support]\nBackupOnShutdownOf=never\n", 0, 0, settings::BOS_ALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case rewrites the whole file, so the third case, which lacks Incremental, must read
        // 0 rather than keep the 3 left by the second case.
        writeIni(c.text);
        settings::loadModesSupport();
        EXPECT_EQ(get<int>(keys::ConfigIncrementalMode, kCommonProfile), c.incremental);
        EXPECT_EQ(get<int>(keys::ConfigDiffMode, kCommonProfile), c.differential);
        EXPECT_EQ(get<settings::BosMode>(keys::ConfigBackupOnShutdown, kCommonProfile), c.mode);
    }
}

// Every case starts from 9 incremental versions with differential type: Incremental 0 or 1 brought
// the 9 down to 1 while 5 left it, and Differential 0 switched the type to incremental.
TEST_F(ConfigIni, ModesSupportNarrowsTheUsersVersioning) {
    addUser(u"alice");
    const struct {
        int incremental, differential;
        int maxVersions;
        settings::e_version_control_type type;
    } cases[] = {
        {0, 0, 1, settings::VERSION_CONTROL_INCREMENTAL},  // the steps run in order
        {1, 1, 1, settings::VERSION_CONTROL_DIFFERENTIAL},  // left as it was
        {5, 0, 9, settings::VERSION_CONTROL_INCREMENTAL},
        {0, 3, 1, settings::VERSION_CONTROL_DIFFERENTIAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.incremental) + "/" + std::to_string(c.differential));
        // Reset before every case so that no case inherits the values the previous one narrowed.
        set<int>(keys::IncrementalMaxVersions, 9, u"alice");
        set<settings::e_version_control_type>(keys::VersionControlType, settings::VERSION_CONTROL_DIFFERENTIAL,
                                              u"alice");
        set<int>(keys::ConfigIncrementalMode, c.incremental, kCommonProfile);
        set<int>(keys::ConfigDiffMode, c.differential, kCommonProfile);
        settings::applyModesSupport();
        EXPECT_EQ(get<int>(keys::IncrementalMaxVersions, u"alice"), c.maxVersions);
        EXPECT_EQ(get<settings::e_version_control_type>(keys::VersionControlType, u"alice"), c.type);
    }
}

// A number of versions that only the narrowing set goes back to the first
// number once versions are offered; a number the user chose stays, 1 too.
TEST_F(ConfigIni, OfferedVersionsGiveBackOnlyTheNumberTheNarrowingTook) {
    // Each case applies a sequence of Incremental values, one per simulated log-on; 4 is what a
    // fresh profile keeps when versions are offered from the start.
    const struct {
        const char* name;
        std::vector<int> supports;  // "Incremental" at each log-on
        int chosen;                 // the user's number after the first log-on; 0: none
        int maxVersions;
    } cases[] = {
        {"started without versions, then offered", {0, 2}, 0, 4},
        {"offered with 1, then more", {1, 5}, 0, 4},
        {"the user's own 1", {2, 2}, 1, 1},
        {"offered from the start", {2, 2}, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing and re-adding the profile drops any versions count an earlier case left behind.
        settings::details::ProfileManager::check()->remove(u"alice");
        addUser(u"alice");
        for (size_t logOn = 0; logOn < c.supports.size(); ++logOn) {
            set<int>(keys::ConfigIncrementalMode, c.supports[logOn], kCommonProfile);
            settings::applyModesSupport();
            // Because it is set after the first applyModesSupport, this number is the user's own
            // choice, so the later offer leaves even a 1 in place.
            if (logOn == 0 && c.chosen != 0) set<int>(keys::MaxStoredVersions, c.chosen, u"alice");
        }
        EXPECT_EQ(get<int>(keys::IncrementalMaxVersions, u"alice"), c.maxVersions);
    }
}

// A profile an earlier version saved holds the forced 1 without saying so:
// it goes back to the first number; any other number is the user's.
TEST_F(ConfigIni, AnEarlierVersionsProfileKeepsItsOwnNumberAndLosesAForced1) {
    for (const int stored : {1, 6}) {
        SCOPED_TRACE(stored);
        settings::details::ProfileManager::check()->remove(u"alice");
        settings::UserProfile& alice = addUser(u"alice");
        ASSERT_TRUE(alice.deserialize(FormatString(
            u"<params><param name='Incremental Max Versions' type='int' fver='1'>%d</param></params>", stored)));
        set<int>(keys::ConfigIncrementalMode, 2, kCommonProfile);
        settings::applyModesSupport();
        // With Incremental 2 offered, a stored 1 comes back as 4 and a stored 6 stays 6.
        EXPECT_EQ(get<int>(keys::IncrementalMaxVersions, u"alice"), stored == 1 ? 4 : stored);
    }
}

}  // namespace
