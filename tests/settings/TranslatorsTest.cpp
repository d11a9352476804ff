/*
 * Checks the translators and codecs between the values passed to settings::set and get and the
 * values a profile stores. Secrets are enciphered per profile and read back, and the check text
 * follows the password. Some keys are derived from others and ignore direct writes. The encryption
 * type reads with a default, the drive letter comes from a drives table, and the version limit is
 * routed by the versioning mode. Most tests run over SettingsFixture; the StringCodec test needs
 * no running settings.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>

#include "SettingsFixture.h"
#include "settings/Codecs.h"
#include "settings/EncryptionTool.h"
#include "settings/ProfilePassphrase.h"
#include "settings/SettingsEnums.h"
#include "settings/Translators.h"
#include "shared/EasyException.h"
#include "shared/TextEncodings.h"
#include "support/TestEnvironment.h"

namespace {

using namespace settings;

TEST_F(SettingsFixture, TwoProfilesEncipherThePasswordDifferently) {
    addUser(u"alice");
    addUser(u"bob");
    for (const char16_t* user : {u"alice", u"bob"}) set<CString>(keys::Password, u"s\u00e9cret", user);
    const std::string alice = std::any_cast<std::string>(storedValues(profile(u"alice")).at(keys::Password));
    const std::string bob = std::any_cast<std::string>(storedValues(profile(u"bob")).at(keys::Password));
    // The same password leaves different stored bytes in the two profiles, yet both read back
    // unchanged.
    EXPECT_NE(alice, bob);
    EXPECT_EQ(get<CString>(keys::Password, u"alice"), u"s\u00e9cret");
    EXPECT_EQ(get<CString>(keys::Password, u"bob"), u"s\u00e9cret");
}

TEST(StringCodec, StoresUnderTheProfilePassphrase) {
    StringCodec codec(u"DES", profilePassphrase());
    std::any stored, read, other;
    // Storing enciphers the little-endian UTF-16 units of "pw" with no terminator, as the
    // deciphered bytes show.
    codec.translate(stored, CString(u"pw"), ITranslator::kStoring, nullptr);
    const CEncryptionTool tool(cstringToBytes(profilePassphrase()), u"DES");
    EXPECT_EQ(tool.Decrypt(std::any_cast<std::string>(stored)), std::string("p\0w\0", 4));
    EXPECT_EQ(std::any_cast<CString>(codec.translate(read, stored, ITranslator::kReading, nullptr)), u"pw");
    // A direction other than kStoring or kReading yields empty text.
    EXPECT_EQ(std::any_cast<CString>(codec.translate(other, stored, 2, nullptr)), u"");
}

TEST_F(SettingsFixture, CheckTextFollowsThePassword) {
    addUser(u"alice");
    // With no check text stored, it reads as empty.
    EXPECT_EQ(get<std::string>(keys::EncryptedMessage, u"alice"), "");
    set<CString>(keys::Password, u"one", u"alice");
    set<std::string>(keys::EncryptedMessage, "check text", u"alice");
    EXPECT_EQ(get<std::string>(keys::EncryptedMessage, u"alice"), "check text");

    // After a password change the old check text cannot be deciphered and get throws; storing the
    // text again under the new password repairs it.
    set<CString>(keys::Password, u"two", u"alice");
    try {
        get<std::string>(keys::EncryptedMessage, u"alice");
        ADD_FAILURE();
    } catch (const CEasyException& e) {
        EXPECT_EQ(e.GetText(false), u"DefaultDecryptor: cannot decrypt message with this passphrase");
    }
    set<std::string>(keys::EncryptedMessage, "check text", u"alice");
    EXPECT_EQ(get<std::string>(keys::EncryptedMessage, u"alice"), "check text");

    std::any result = 1;
    // Storing through this codec leaves the result empty, clearing the 1 it held.
    CompatibleStdStringCodec(u"AES").translate(result, std::string("x"), ITranslator::kStoring, nullptr);
    EXPECT_FALSE(result.has_value());
}

// Formats 0 to 3 give the patterns shown, and 4 or -1 give empty text. Setting the pattern itself
// does not make it read back: "%Y" still reads as empty.
TEST_F(SettingsFixture, DateTimePatterns) {
    addUser(u"alice");
    const struct {
        int format;
        const char16_t* pattern;
    } cases[] = {
        {0, u"%x %X"}, {1, u"%d/%m/%y %H:%M:%S"}, {2, u"%y/%m/%d %H:%M:%S"}, {3, u"%m/%d/%y %H:%M:%S"}, {4, u""},
        {-1, u""}};
    for (const auto& c : cases) {
        set<int>(keys::DateTimeFormat, c.format, u"alice");
        EXPECT_EQ(get<CString>(keys::DateTimeFormatString, u"alice"), c.pattern) << c.format;
    }
    set<CString>(keys::DateTimeFormatString, u"%Y", u"alice");
    EXPECT_EQ(get<CString>(keys::DateTimeFormatString, u"alice"), u"");
}

// Types 0 to 4 map to the day counts shown, and 5 or -1 give 0. A direct write of 99 is ignored:
// the value still reads 3.5 from type 1.
TEST_F(SettingsFixture, ReminderDays) {
    addUser(u"alice");
    const struct {
        int type;
        float days;
    } cases[] = {{0, 1.0f}, {1, 3.5f}, {2, 7.0f}, {3, 15.0f}, {4, 30.0f}, {5, 0.0f}, {-1, 0.0f}};
    for (const auto& c : cases) {
        set<int>(keys::ReminderType, c.type, u"alice");
        EXPECT_EQ(get<float>(keys::ReminderToDays, u"alice"), c.days) << c.type;
    }
    set<int>(keys::ReminderType, 1, u"alice");
    set<float>(keys::ReminderToDays, 99.0f, u"alice");
    EXPECT_EQ(get<float>(keys::ReminderToDays, u"alice"), 3.5f);
    std::any result = 1;
    ReminderDaysTranslator().translate(result, 1.0f, ITranslator::kReading, nullptr);
    EXPECT_FALSE(result.has_value());
}

// The stored name reads as empty while encryption is off and reappears once it is turned on.
TEST_F(SettingsFixture, EncryptionTypeAsStored) {
    addUser(u"alice");
    set<CString>(keys::DefaultEncryptionType, u"DES", u"alice");
    EXPECT_EQ(get<CString>(keys::DefaultEncryptionType, u"alice"), u"");
    set<bool>(keys::UseEncryption, true, u"alice");
    EXPECT_EQ(get<CString>(keys::DefaultEncryptionType, u"alice"), u"DES");
}

// With encryption on, a name no cipher method has would store plaintext:
// it reads as the default method.
TEST_F(SettingsFixture, EncryptionTypeWithoutAKnownMethodReadsAsAES) {
    addUser(u"alice");
    set<bool>(keys::UseEncryption, true, u"alice");
    const struct {
        const char16_t* stored;
        const char16_t* read;
    } cases[] = {{u"", u"AES"},     {u"Blowfish", u"AES"}, {u"aes", u"AES"},
                 {u"DES", u"DES"}, {u"AES", u"AES"},      {u"FastAES", u"FastAES"}};
    for (const auto& c : cases) {
        set<CString>(keys::DefaultEncryptionType, c.stored, u"alice");
        EXPECT_EQ(get<CString>(keys::DefaultEncryptionType, u"alice"), c.read) << CString(c.stored).toUtf8();
    }
}

TEST_F(SettingsFixture, DriveDetection) {
    // Every letter from C to Z, each mounted as a fixed drive on the same existing folder.
    std::string allFixed;
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        allFixed += std::string(1, letter) + "\t" + (tree / "mnt/usb").string() + "\tfixed\t\t\t0\t0\n";
    const std::string usb = (tree / "mnt/usb").string();
    const std::string nas = (tree / "mnt/nas").string();
    // The rows expect a mounted removable drive to win. Without one, the first letter not held by
    // a mounted volume is chosen: D when D's volume is missing, E when D is taken. With every
    // letter taken, the result is Z.
    const struct {
        std::string table;
        const char16_t* detected;
    } cases[] = {
        {"D\t" + nas + "\tcdrom\t\t\t0\t0\n", u"E"},
        {allFixed, u"Z"},
        {"D\t" + nas + "\tfixed\t\t\t0\t0\nE\t" + usb + "\tremovable\t\t\t0\t0\n", u"E"},
        {"D\t" + usb + "\tremovable\t\t\t0\t0\nE\t" + nas + "\tfixed\t\t\t0\t0\n", u"D"},
        // The removable drive that is there, not the free letter before it.
        {"E\t" + usb + "\tremovable\t\t\t0\t0\n", u"E"},
        {"D\t" + nas + "\tcdrom\t\t\t0\t0\nG\t" + usb + "\tremovable\t\t\t0\t0\n", u"G"},
        // A volume that is not mounted now is no drive.
        {"D\t" + (tree / "mnt/gone").string() + "\tfixed\t\t\t0\t0\n", u"D"},
    };
    addUser(u"alice");
    for (const auto& c : cases) {
        // Each row rewrites the drives table before detecting.
        tree.write("drives", c.table);
        EXPECT_EQ(DriveNameTranslator::detectedLetter(), c.detected) << c.table;
        // An empty or "%" value put straight into the profile reads as the detected letter.
        for (const char16_t* stored : {u"", u"%"}) {
            profile(u"alice").find_property(keys::DriveName)->second = CString(stored);
            EXPECT_EQ(get<CString>(keys::DriveName, u"alice"), c.detected);
        }
        // Setting an empty name stores the detected letter itself.
        set<CString>(keys::DriveName, u"", u"alice");
        EXPECT_EQ(std::any_cast<CString>(profile(u"alice").find_property(keys::DriveName)->second), c.detected);
    }
    set<CString>(keys::DriveName, u"K", u"alice");
    EXPECT_EQ(get<CString>(keys::DriveName, u"alice"), u"K");
}

// MaxStoredVersions routes to the incremental or differential limit by VersionControlType. Its
// read value follows the common profile's ConfigIncrementalMode or ConfigDiffMode: mode 2 reads 4
// and mode 1 reads 1 under incremental.
TEST_F(SettingsFixture, MaxStoredVersionsFollowsTheVersioningMode) {
    addUser(u"alice");
    set<int>(keys::ConfigIncrementalMode, 2, kCommonProfile);
    EXPECT_EQ(get<int>(keys::MaxStoredVersions, u"alice"), 4);
    set<int>(keys::ConfigIncrementalMode, 1, kCommonProfile);
    EXPECT_EQ(get<int>(keys::MaxStoredVersions, u"alice"), 1);
    set<int>(keys::MaxStoredVersions, 9, u"alice");
    EXPECT_EQ(get<int>(keys::IncrementalMaxVersions, u"alice"), 9);
    // Setting 0 leaves the incremental limit at 9, and MaxStoredVersions itself holds no stored
    // value.
    set<int>(keys::MaxStoredVersions, 0, u"alice");
    EXPECT_EQ(get<int>(keys::IncrementalMaxVersions, u"alice"), 9);
    EXPECT_FALSE(profile(u"alice").find_property(keys::MaxStoredVersions)->second.has_value());

    set<e_version_control_type>(keys::VersionControlType, VERSION_CONTROL_DIFFERENTIAL, u"alice");
    EXPECT_EQ(get<int>(keys::MaxStoredVersions, u"alice"), 1);
    set<int>(keys::ConfigDiffMode, 1, kCommonProfile);
    EXPECT_EQ(get<int>(keys::MaxStoredVersions, u"alice"), 7);
    // Writes only the differential limit; the incremental one keeps 9.
    set<int>(keys::MaxStoredVersions, 3, u"alice");
    EXPECT_EQ(get<int>(keys::DifferentialMaxVersions, u"alice"), 3);
    EXPECT_EQ(get<int>(keys::IncrementalMaxVersions, u"alice"), 9);

    // Under the unknown type 5, get throws std::bad_any_cast.
    set<e_version_control_type>(keys::VersionControlType, static_cast<e_version_control_type>(5), u"alice");
    EXPECT_THROW(get<int>(keys::MaxStoredVersions, u"alice"), std::bad_any_cast);
}

}  // namespace
