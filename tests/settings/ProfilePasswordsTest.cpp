// The profile's passwords in the desktop's Secret Service: kept there and out
// of the profile file where a service answers, moved there from a profile
// that still holds them, and left in the file where there is no service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "SettingsFixture.h"
#include "platform/shell/SecretServiceClient.h"
#include "settings/Codecs.h"
#include "settings/EncryptionTool.h"
#include "settings/ProfilePassphrase.h"
#include "settings/SettingsTools.h"
#include "settings/UserProfile.h"
#include "shared/TextEncodings.h"
#include "support/TestEnvironment.h"
#include "support/TestSecretService.h"

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using settings::details::ProfileManager;
using testsupport::TestSecretService;

constexpr const char16_t* kSecretKeys[] = {keys::Password, keys::FtpPassword, keys::UncPassword,
                                           keys::FirewallPassword};

// A distinct password per key, never a word the profile holds otherwise.
CString passwordFor(const CString& key) {
    return u"pässword-of-" + key + u"-7Qx";
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

CEncryptionTool fileCipher() {
    return CEncryptionTool(utf16LeBytes(settings::profilePassphrase()), u"DES");
}

// A profile file as it lies on disk, read the way the program reads it but
// without the program's loader.
class RawProfile {
public:
    explicit RawProfile(const fs::path& file) : bytes_(readBytes(file)) {
        text_ = bytesToCString(fileCipher().Decrypt(bytes_));
        settings::details::readParams(text_, values_, true);
    }

    // The key's password as the file holds it; nullopt when the key is missing.
    std::optional<CString> password(const CString& key) const {
        const auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        settings::StringCodec codec(u"DES", settings::profilePassphrase());
        std::any result;
        return std::any_cast<CString>(codec.translate(result, found->second, settings::ITranslator::kReading, nullptr));
    }

    // Whether the text shows up anywhere, in the bytes or in the deciphered
    // profile text, in UTF-8 or UTF-16.
    bool shows(const CString& secret) const {
        for (const std::string& haystack : {bytes_, utf16LeBytes(text_), text_.toUtf8()}) {
            for (const std::string& needle : {secret.toUtf8(), utf16LeBytes(secret)}) {
                if (haystack.find(needle) != std::string::npos) return true;
            }
        }
        return false;
    }

private:
    std::string bytes_;
    CString text_;
    std::map<CString, std::any> values_;
};

// What the session bus's service holds for a profile file's key, as another
// program of the desktop would find it.
std::optional<std::string> heldByService(const fs::path& file, const CString& key) {
    platform::SecretServiceClient service("org.brimvel.Profile", {"profile", "field"});
    std::string secret;
    const auto found = service.lookup({{"profile", file.string()}, {"field", key.toUtf8()}}, secret);
    if (found != platform::SecretServiceClient::Lookup::Found) return std::nullopt;
    return secret;
}

class ProfilePasswords : public SettingsFixture {
protected:
    static fs::path fileOf(const CString& name) { return fs::path(ProfileManager::get_profile_file(name).toUtf8()); }

    // Restarts the settings on another session bus (the fixture's without an
    // address), with no profile but the common one loaded. The environment
    // changes only while no settings thread runs.
    static void restartOn(std::optional<testsupport::ScopedEnv>& bus, const std::optional<std::string>& address) {
        settings::shutdown();
        bus.reset();
        if (address) bus.emplace("DBUS_SESSION_BUS_ADDRESS", *address);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
    }
};

TEST_F(ProfilePasswords, KeptInTheSecretServiceWhereOneAnswersElseInTheProfile) {
    const struct {
        const char* name;
        std::optional<TestSecretService::Mode> service;  // none: no session bus at all
        bool inService;
    } cases[] = {
        {"a service answers", TestSecretService::Mode::Serving, true},
        {"a session bus without a service", TestSecretService::Mode::Absent, false},
        {"no session bus", std::nullopt, false},
        {"a service that never answers", TestSecretService::Mode::NeverAnswers, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TestSecretService> service;
        std::string address = "unix:path=" + (tree / "no-session-bus").string();
        if (c.service) {
            service.emplace(*c.service);
            address = service->address();
            ASSERT_FALSE(address.empty()) << "the test's session bus did not start";
        }
        std::optional<testsupport::ScopedEnv> bus;
        ASSERT_NO_FATAL_FAILURE(restartOn(bus, address));
        const CString user = u"user" + CString::fromUtf8(std::to_string(++n));
        ASSERT_TRUE(settings::loadUserProfile(user, true));
        for (const CString key : kSecretKeys) settings::set<CString>(key, passwordFor(key), user);
        settings::tools::StorePassword(passwordFor(keys::Password), user);
        ASSERT_TRUE(settings::saveUserProfile(user));

        const RawProfile raw(fileOf(user));
        for (const CString key : kSecretKeys) {
            SCOPED_TRACE(key.toUtf8());
            EXPECT_EQ(raw.password(key), c.inService ? CString() : passwordFor(key));
            EXPECT_EQ(raw.shows(passwordFor(key)), false);
            if (c.inService) {
                EXPECT_EQ(heldByService(fileOf(user), key), passwordFor(key).toUtf8());
            }
        }

        // Read back by a program started afresh.
        ASSERT_NO_FATAL_FAILURE(restartOn(bus, address));
        ASSERT_TRUE(settings::loadUserProfile(user, false));
        for (const CString key : kSecretKeys) EXPECT_EQ(settings::get<CString>(key, user), passwordFor(key));
        EXPECT_TRUE(settings::tools::ValidPassword());
        ASSERT_NO_FATAL_FAILURE(restartOn(bus, std::nullopt));
    }
}

TEST_F(ProfilePasswords, AnOldProfileMovesItsPasswordsIntoTheSecretServiceOnce) {
    TestSecretService service;
    ASSERT_FALSE(service.address().empty()) << "the test's session bus did not start";
    const CString user = u"bob";
    {
        // As the program wrote it before: every password in the file.
        settings::UserProfile old(user);
        old.registerProperties();
        for (const CString key : kSecretKeys) old.set<CString>(key, passwordFor(key));
        old.set<int>(keys::ReminderType, 3);
        fs::create_directories(fileOf(user).parent_path());
        std::ofstream(fileOf(user), std::ios::binary) << fileCipher().Encrypt(utf16LeBytes(old.serialize()));
    }
    std::optional<testsupport::ScopedEnv> bus;
    ASSERT_NO_FATAL_FAILURE(restartOn(bus, service.address()));
    ASSERT_TRUE(settings::loadUserProfile(user, false));
    for (const CString key : kSecretKeys) EXPECT_EQ(settings::get<CString>(key, user), passwordFor(key));

    // Neither the file nor the copy kept beside it holds them any more.
    for (const char* suffix : {"", ".backup"}) {
        SCOPED_TRACE(std::string("profile file") + suffix);
        const fs::path file = fileOf(user).string() + suffix;
        ASSERT_TRUE(fs::exists(file));
        const RawProfile raw(file);
        for (const CString key : kSecretKeys) {
            SCOPED_TRACE(key.toUtf8());
            EXPECT_EQ(raw.password(key), CString());
            EXPECT_FALSE(raw.shows(passwordFor(key)));
        }
    }
    for (const CString key : kSecretKeys) EXPECT_EQ(heldByService(fileOf(user), key), passwordFor(key).toUtf8());

    // Once: the next start reads them from the service and writes nothing.
    const std::string moved = readBytes(fileOf(user));
    ASSERT_NO_FATAL_FAILURE(restartOn(bus, service.address()));
    ASSERT_TRUE(settings::loadUserProfile(user, false));
    for (const CString key : kSecretKeys) EXPECT_EQ(settings::get<CString>(key, user), passwordFor(key));
    EXPECT_EQ(settings::get<int>(keys::ReminderType, user), 3);
    EXPECT_EQ(readBytes(fileOf(user)), moved);

    // A password emptied since does not come back from the service.
    settings::set<CString>(keys::FtpPassword, CString(), user);
    ASSERT_TRUE(settings::saveUserProfile(user));
    ASSERT_NO_FATAL_FAILURE(restartOn(bus, service.address()));
    ASSERT_TRUE(settings::loadUserProfile(user, false));
    EXPECT_EQ(settings::get<CString>(keys::FtpPassword, user), CString());
    EXPECT_EQ(settings::get<CString>(keys::Password, user), passwordFor(keys::Password));
    ASSERT_NO_FATAL_FAILURE(restartOn(bus, std::nullopt));
}

}  // namespace
