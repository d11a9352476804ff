/*
 * Tests the Windows version checks against an emulated OS profile: the default profile on Linux,
 * and profiles set with setOsProfile. It covers Vista detection, Terminal Services detection, the
 * packed GetVersion value and the ProductSuite registry value. The fixture resets the profile
 * after each test so that none leaks into the next.
 */
#include "shared/WindowsVersion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/process/OsProfile.h"
#include "platform/registry/Registry.h"
#include "support/TestEnvironment.h"

namespace {

class OsProfile : public ::testing::Test {
protected:
    void TearDown() override { platform::resetOsProfile(); }
};

TEST_F(OsProfile, LinuxBehavesAsVista) {
    EXPECT_TRUE(isVistaOrLater());
    EXPECT_TRUE(isTerminalServicesPresent());
    // The low word holds major 6 and minor 0, and the top bit is clear.
    EXPECT_EQ(GetVersion() & 0xFFFF, 6u);
    EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
}

TEST_F(OsProfile, OlderSystemsTakeTheOtherBranches) {
    struct Case {
        const char* name;
        platform::OsProfile profile;
        bool vista;
        bool terminalServices;
    };
    // The profile fields are major, minor, build and a flag that is false only in the Windows 98
    // case. NT 4 has no Terminal Services here, since no ProductSuite value names it.
    const Case cases[] = {
        {"Windows 7", {6, 1, 7600, true}, true, true},
        {"Windows XP", {5, 1, 2600, true}, false, true},
        {"Windows 2000", {5, 0, 2195, true}, false, true},
        {"NT 4 without the suite", {4, 0, 1381, true}, false, false},
        {"Windows 98", {4, 10, 2222, false}, false, false},
    };
    for (const auto& c : cases) {
        platform::setOsProfile(c.profile);
        EXPECT_EQ(isVistaOrLater(), c.vista) << c.name;
        EXPECT_EQ(isTerminalServicesPresent(), c.terminalServices) << c.name;
    }
    platform::setOsProfile({4, 10, 2222, false});
    // Major 4 sits in the low byte and minor 10 (0x0A) in the next, with the top bit set because
    // the flag is false. The build 2222 does not appear.
    EXPECT_EQ(GetVersion(), 0x80000A04u);
}

TEST_F(OsProfile, NtFourHasTerminalServicesOnlyWithTheProductSuite) {
    if (geteuid() != 0) GTEST_SKIP() << "writing the machine's registry needs root";
    testsupport::TempTree tree;
    // Points the machine registry at the temporary tree, so the HKLM writes below stay inside it.
    testsupport::ScopedEnv system("BRIMVEL_SYSTEM_CONFIG_DIR", tree.root().string());
    platform::setOsProfile({4, 0, 1381, true});
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\ProductOptions", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Writes the text as UTF-16LE bytes, low byte first, and keeps any embedded NULs.
    const auto setSuites = [&](std::u16string suites, DWORD type = REG_MULTI_SZ) {
        std::vector<BYTE> bytes;
        for (const char16_t unit : suites) {
            bytes.push_back(static_cast<BYTE>(unit));
            bytes.push_back(static_cast<BYTE>(unit >> 8));
        }
        ASSERT_EQ(RegSetValueExW(key, u"ProductSuite", 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    };
    // 32 units: 14 for "Small Business" and 15 for "Terminal Server", one NUL after each, and a
    // final NUL.
    setSuites(std::u16string(u"Small Business\0Terminal Server\0\0", 32));
    EXPECT_TRUE(isTerminalServicesPresent());
    EXPECT_TRUE(isProductSuitePresent("Small Business"));
    EXPECT_FALSE(isProductSuitePresent("terminal server"));  // exact
    EXPECT_FALSE(isProductSuitePresent("Terminal"));
    setSuites(std::u16string(u"Terminal Server", 15));  // no terminator at all
    EXPECT_TRUE(isProductSuitePresent("Terminal Server"));
    // The same text stored as REG_SZ no longer counts, so only a multi-string value is read.
    setSuites(std::u16string(u"Terminal Server\0", 16), REG_SZ);
    EXPECT_FALSE(isTerminalServicesPresent());
    RegCloseKey(key);
}

}  // namespace
