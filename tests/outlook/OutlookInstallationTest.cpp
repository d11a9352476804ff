/*
 * Tests the Outlook installation probes against a simulated registry and program file. The probes
 * cover the major version taken from the Office install keys and the program's version, the
 * version string from the CurVer key, and the reset of PSTDisconnectDelay. They also cover the
 * Outlook 97 store path read from a mail profile. The local helpers read and write the registry
 * directly to set up cases and check results. The last test compares registry exports taken before
 * and after probing an unconfigured machine.
 */
#include "outlook/OutlookInstallation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/mail/MailEnvironment.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/registry/Registry.h"
#include "support/OutlookSim.h"

namespace {

using testsupport::OutlookSimTest;

// The key is opened with full access, and the caller must close it.
HKEY createKey(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

void setString(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& value) {
    HKEY key = createKey(root, path);
    // The byte count includes the terminating NUL.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

void deleteTree(HKEY root, const std::u16string& path) {
    // The result is ignored, so deleting a key that is not there is harmless.
    RegDeleteTreeW(root, path.c_str());
}

bool keyExists(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::optional<DWORD> disconnectDelay(const std::u16string& version) {
    HKEY key = nullptr;
    const std::u16string path = u"Software\\Microsoft\\Office\\" + version + u"\\Outlook\\PST";
    // A missing PST key and a missing value both give nullopt.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LONG error =
        RegQueryValueExW(key, u"PSTDisconnectDelay", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) return std::nullopt;
    return value;
}

class OutlookInstallation : public OutlookSimTest {};

TEST_F(OutlookInstallation, MajorVersionFollowsTheInstallKeys) {
    struct Case {
        int installed;  // 0: none
        int expected;
    };
    // 0 means nothing installed. Only versions above 7 count as installed, and only 8 counts as
    // Outlook 97.
    for (const Case c : {Case{0, 0}, Case{8, 8}, Case{9, 9}, Case{11, 11}, Case{12, 12}}) {
        SCOPED_TRACE(c.installed);
        // Each case gets a fresh sim, so no install keys carry over from the previous case.
        testsupport::OutlookSim sim;
        if (c.installed) sim.installOutlook(c.installed);
        EXPECT_EQ(GetOutlookMajorVersion(), c.expected);
        EXPECT_EQ(IsOutlookInstalled(), c.expected > 7);
        EXPECT_EQ(IsOutlook97Installed(), c.expected == 8);
    }
}

TEST_F(OutlookInstallation, NewerInstallKeysWinAndAMissingProgramCountsAsNone) {
    sim.installOutlook(9);
    setString(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Office\\11.0\\Outlook\\InstallRoot", u"Path",
              sim.path("nowhere").str());
    // The newer 11.0 key is checked first. Its program is missing, so the result is 0 even though
    // version 9 is installed.
    EXPECT_EQ(GetOutlookMajorVersion(), 0);
    deleteTree(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Office\\11.0");
    EXPECT_EQ(GetOutlookMajorVersion(), 9);
}

TEST_F(OutlookInstallation, AProgramWithoutVersionIsAnError) {
    sim.installOutlook(11);
    // A program file with no version information makes the probe throw rather than report a
    // version.
    std::ofstream(sim.outlookExe().toUtf8(), std::ios::trunc) << "MZ not a stand-in";
    EXPECT_THROW(GetOutlookMajorVersion(), std::runtime_error);
}

TEST_F(OutlookInstallation, AnInstalledMailEnvironmentAnswersFirst) {
    struct Fixed : platform::MailEnvironment {
        int outlookMajorVersion() override { return 8; }
        bool storeNamespaceAvailable() override { return false; }
    } fixed;
    sim.installOutlook(12);
    platform::setMailEnvironment(&fixed);
    const int version = GetOutlookMajorVersion();
    const bool outlook97 = IsOutlook97Installed();
    // The environment is removed before the checks, so an expectation failure cannot leave it
    // installed for later tests.
    platform::setMailEnvironment(nullptr);
    EXPECT_EQ(version, 8);
    EXPECT_TRUE(outlook97);
}

TEST_F(OutlookInstallation, VersionStringComesFromCurVer) {
    struct Case {
        const char16_t* curVer;  // null: no key
        const char16_t* expected;
    };
    for (const Case c :
         {Case{nullptr, u""}, Case{u"Outlook.Application.11", u"11.0"}, Case{u"Outlook.Application.9", u"9.0"},
          Case{u"Outlook.Application.", u""}, Case{u"Outlook.Applicatio12", u""}, Case{u"Outlook.Application.x1", u""},
          Case{u"Outlook.Application.0", u""}}) {
        SCOPED_TRACE(CString(c.curVer ? c.curVer : u"(none)").toUtf8());
        // Removing the key first makes the nullptr case truly have no CurVer.
        deleteTree(HKEY_CLASSES_ROOT, u"Outlook.Application");
        if (c.curVer) setString(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer", nullptr, c.curVer);
        EXPECT_EQ(GetOutlookVersionString(), CString(c.expected));
    }
}

TEST_F(OutlookInstallation, DisconnectDelayIsResetOnlyWhenItIsNotZeroOrOne) {
    struct Case {
        const char* name;
        bool install;
        bool outlookKey;
        std::optional<DWORD> before;  // in an existing "PST" key
        bool pstKey;
        std::optional<DWORD> after;
    };
    const Case cases[] = {
        {"no version", false, true, std::nullopt, false, std::nullopt},
        {"Outlook key missing", true, false, std::nullopt, false, std::nullopt},
        {"new PST key", true, true, std::nullopt, false, 0},
        {"zero stays", true, true, 0, true, 0},
        {"one stays", true, true, 1, true, 1},
        {"five becomes zero", true, true, 5, true, 0},
        {"value missing", true, true, std::nullopt, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OutlookSim sim;
        if (c.install) sim.installOutlook(11);
        const std::u16string office = u"Software\\Microsoft\\Office\\11.0\\Outlook";
        // With no version installed, the Outlook key is made by hand, so the missing version alone
        // must stop the write.
        if (!c.install && c.outlookKey) RegCloseKey(createKey(HKEY_CURRENT_USER, office));
        if (!c.outlookKey) deleteTree(HKEY_CURRENT_USER, office);
        if (c.pstKey) RegCloseKey(createKey(HKEY_CURRENT_USER, office + u"\\PST"));
        if (c.before) sim.setDisconnectDelay(*c.before);
        DisablePSTDisconnectDelay();
        EXPECT_EQ(disconnectDelay(u"11.0"), c.after);
        if (!c.outlookKey) {
            // The reset must not create a missing Outlook key.
            EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, office));
        }
    }
}

TEST_F(OutlookInstallation, Outlook97StorePathFromEitherProfileKey) {
    const CString store = sim.path("mail/outlook97.pst");
    sim.createOutlook97Profile(store, false);
    EXPECT_EQ(FindOutlook97PstPath(), store);

    testsupport::OutlookSim nt;
    const CString ntStore = nt.path("mail/nt.pst");
    // The second sim creates the profile with the flag set, which covers the other profile key.
    nt.createOutlook97Profile(ntStore, true);
    // A section before the store's, without the value, is passed over.
    RegCloseKey(createKey(HKEY_CURRENT_USER,
                          std::u16string(platform::pst::MailProfile::kProfilesKey) + u"\\Microsoft Outlook\\00"));
    EXPECT_EQ(FindOutlook97PstPath(), ntStore);
}

TEST_F(OutlookInstallation, NoOutlook97ProfileIsAnError) {
    try {
        FindOutlook97PstPath();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message is compared exactly.
        EXPECT_STREQ(e.what(), "could not find pst for outlook 97");
    }
}

std::string exported(const testsupport::OutlookSim& sim, const char* root) {
    const CString file = sim.path(std::string("export-") + root + ".reg");
    // Any earlier export file is removed first. The result starts with the export's error code, so
    // a failed export cannot match the file contents left by an earlier run.
    std::remove(file.toUtf8().c_str());
    const LONG error = platform::registry::exportRegFile(file, CString(std::u16string(root, root + strlen(root))));
    std::ifstream in(file.toUtf8(), std::ios::binary);
    return std::to_string(error) + std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(OutlookInstallation, ProbingAnUnconfiguredMachineCreatesNoKey) {
    // The marker keys give each export content that is known to be there, which the search below
    // confirms.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegCloseKey(createKey(root, u"Software\\Marker"));
    const std::string user = exported(sim, "HKEY_CURRENT_USER");
    const std::string machine = exported(sim, "HKEY_LOCAL_MACHINE");
    // The export is UTF-16LE.
    ASSERT_NE(user.find(std::string("M\0a\0r\0k\0e\0r\0", 12)), std::string::npos);

    EXPECT_EQ(GetOutlookMajorVersion(), 0);
    EXPECT_FALSE(IsOutlookInstalled());
    EXPECT_FALSE(IsOutlook97Installed());
    EXPECT_TRUE(GetOutlookVersionString().IsEmpty());
    DisablePSTDisconnectDelay();
    EXPECT_THROW(FindOutlook97PstPath(), std::runtime_error);

    // Matching exports show that none of the probes above created or changed a key.
    EXPECT_EQ(exported(sim, "HKEY_CURRENT_USER"), user);
    EXPECT_EQ(exported(sim, "HKEY_LOCAL_MACHINE"), machine);
}

}  // namespace
