/*
 * Each test forks through inChild, which points XDG_CONFIG_HOME and BRIMVEL_SYSTEM_CONFIG_DIR at a
 * per-process temporary folder before the body runs, so registry writes land there and are removed
 * in TearDown. Values are written with the raw Reg* calls through set and read back through
 * registry_key, whose reads, key creation and subkey listing are checked.
 */
#include "shared/RegistryKey.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

// Lays out UTF-16 text as little-endian bytes, low byte first, with no terminator beyond what the
// text holds.
std::vector<BYTE> bytesOf(std::u16string_view text) {
    std::vector<BYTE> out;
    for (char16_t c : text) out.push_back(static_cast<BYTE>(c)), out.push_back(static_cast<BYTE>(c >> 8));
    return out;
}

// Each case runs in a child with the hives in a temporary folder.
class RegistryKey : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent test processes apart.
        root_ = fs::temp_directory_path() / ("brimvel-regkey-" + std::to_string(getpid()));
        fs::create_directories(root_ / "system");
    }
    void TearDown() override { fs::remove_all(root_); }
    testsupport::ChildResult inChild(const std::function<bool()>& body) {
        return testsupport::runInChild([&] {
            setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
            setenv("BRIMVEL_SYSTEM_CONFIG_DIR", (root_ / "system").c_str(), 1);
            // _exit reports the body's result as the exit code without running the child's exit
            // handlers.
            _exit(body() ? 0 : 1);
        });
    }
    static void set(const registry_key&, HKEY root, const char16_t* path, const char16_t* name, DWORD type,
                    const std::vector<BYTE>& data) {
        HKEY key = nullptr;
        RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    }
    fs::path root_;
};

TEST_F(RegistryKey, ReadsStringsOfTheTextTypesOnly) {
    const auto result = inChild([] {
        // The key is opened before any value exists; the reads below still see values written
        // later.
        registry_key key(HKEY_CURRENT_USER, u"Software\\Product", KEY_READ);
        set(key, HKEY_CURRENT_USER, u"Software\\Product", u"Multi", REG_MULTI_SZ,
            bytesOf(std::u16string(u"a\0b\0\0", 5)));
        set(key, HKEY_CURRENT_USER, u"Software\\Product", u"Expand", REG_EXPAND_SZ,
            bytesOf(std::u16string(u"%X%\0", 4)));
        set(key, HKEY_CURRENT_USER, u"Software\\Product", u"Bare", REG_SZ, bytesOf(u"abc"));
        set(key, HKEY_CURRENT_USER, u"Software\\Product", u"Empty", REG_SZ, {});
        set(key, HKEY_CURRENT_USER, u"Software\\Product", u"Number", REG_DWORD, {1, 0, 0, 0});
        bool wrongType = false;
        try {
            key.read_string(u"Number");
        } catch (const wrong_type& e) {
            wrongType = std::string(e.what()) == "wrong type";
        }
        bool missing = false;
        try {
            key.read_data(u"Nothing", nullptr);
        } catch (const registry_exception& e) {
            missing = std::string(e.what()) == "error reading data.";
        }
        DWORD type = 0;
        // Reads drop one trailing terminator only: the multi-string keeps its inner nulls and
        // loses the last, the expand string comes back unexpanded, and values stored without a
        // terminator or with no bytes read whole or empty.
        return wrongType && missing && key.read_string(u"Multi") == std::u16string(u"a\0b\0", 4) &&
               key.read_string(u"Expand") == u"%X%" && key.read_string(u"Bare") == u"abc" &&
               key.read_string(u"Empty").empty() && key.read_data(u"Number", &type).size() == 4 && type == REG_DWORD;
    });
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(RegistryKey, OpeningCreatesAMissingKeyWhateverAccessIsAsked) {
    const auto result = inChild([] {
        HKEY probe = nullptr;
        // The key must be absent beforehand, or the test could not show that opening created it.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\New\\Key", 0, KEY_READ, &probe) != ERROR_FILE_NOT_FOUND)
            return false;
        registry_key key(HKEY_CURRENT_USER, std::u16string(u"Software\\New\\Key"), KEY_READ);
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\New\\Key", 0, KEY_READ, &probe) != ERROR_SUCCESS) return false;
        RegCloseKey(probe);
        registry_key child(key, u"Child", KEY_READ);
        registry_key other(key, u"Another", KEY_READ);
        std::vector<std::u16string> names = {u"already"};
        // enum_subkeys appends to what the vector holds and lists Another before Child though
        // Child was made first; the overload without an argument returns only the subkeys.
        key.enum_subkeys(names);
        return names == std::vector<std::u16string>{u"already", u"Another", u"Child"} && key.enum_subkeys().size() == 2;
    });
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(RegistryKey, AnExistingOnlyOpenLeavesAMissingKeyMissing) {
    const auto result = inChild([] {
        bool thrown = false;
        try {
            registry_key key(HKEY_CURRENT_USER, u"Software\\New", KEY_READ, registry_key::existing);
        } catch (const registry_exception&) {
            thrown = true;
        }
        HKEY probe = nullptr;
        if (!thrown || RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, KEY_READ, &probe) != ERROR_FILE_NOT_FOUND)
            return false;
        // Creating the grandchild also creates Software\New, so the existing-only open can then
        // succeed.
        registry_key parent(HKEY_CURRENT_USER, u"Software\\New\\Child", KEY_READ);
        registry_key opened(HKEY_CURRENT_USER, u"Software\\New", KEY_READ, registry_key::existing);
        registry_key child(opened, u"Child", KEY_READ, registry_key::existing);
        try {
            registry_key other(opened, u"Other", KEY_READ, registry_key::existing);
        } catch (const registry_exception&) {
            // The failed open of Other must not have created it.
            return opened.enum_subkeys() == std::vector<std::u16string>{u"Child"};
        }
        return false;
    });
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(RegistryKey, AParentTheUserMayNotWriteFailsToOpen) {
    if (const std::string why = testsupport::testUserUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    // Group and others keep only the search bit on root_, so the test user can reach the system
    // folder below it but cannot list root_.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const fs::path system = root_ / "system";
    const auto result = testsupport::runAsTestUser([&] {
        setenv("BRIMVEL_SYSTEM_CONFIG_DIR", system.c_str(), 1);
        try {
            registry_key key(HKEY_LOCAL_MACHINE, u"Software\\Product", KEY_READ);
        } catch (const registry_exception& e) {
            // Exit code 2 tells a wrong message apart from no exception at all, which exits with
            // 1.
            _exit(std::string(e.what()) == "Registry key could not be opened." ? 0 : 2);
        }
        _exit(1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
