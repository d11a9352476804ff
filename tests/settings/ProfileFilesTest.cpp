// The profile files: first start, backup rotation, recovery and failed saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "settings/SettingsEnums.h"
#include "shared/EasyException.h"
#include "shared/TextEncodings.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using settings::kCommonProfile;
using settings::kCurrentUserProfile;
using settings::details::ProfileManager;

// CString paths become filesystem paths through their UTF-8 form.
fs::path pathOf(const CString& path) {
    return fs::path(path.toUtf8());
}

fs::path profileFile(const CString& name) {
    return pathOf(ProfileManager::get_profile_file(name));
}

// Appends to the whole name rather than replacing the extension, so the profile's .bvps stays in
// front of .backup, .temp or .damaged.
fs::path withSuffix(const fs::path& file, const char* suffix) {
    return fs::path(file.string() + suffix);
}

// A missing file gives an empty string, because the failed stream yields no characters.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    // Truncates first so that shorter content leaves no tail of the old file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The "Reminder Type" a profile file holds, read as a normal load would;
// -1 when the file does not load.
int reminderTypeIn(const fs::path& file) {
    // A separate manager and a profile under another name read the file, so the profiles the
    // fixture has loaded are left untouched.
    settings::UserProfile profile(u"reader");
    ProfileManager reader;
    if (!reader.load_from_file(profile, CString::fromUtf8(file.string()))) return -1;
    return profile.get<int>(keys::ReminderType);
}

// Writes alice's profile with the given "Reminder Type".
void saveAlice(int reminderType) {
    // On failure the ASSERT ends only this helper, and the calling test goes on.
    settings::set<int>(keys::ReminderType, reminderType, u"alice");
    ASSERT_TRUE(settings::saveUserProfile(u"alice"));
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    // If stat fails, the zero-initialised st yields mode 0.
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class ProfileFiles : public SettingsFixture {};

TEST_F(ProfileFiles, FirstStartWritesAPrivateCommonProfileWithoutBackup) {
    const fs::path common = profileFile(kCommonProfile);
    // The file name is the encoded profile name plus .bvps, placed in the profiles folder.
    EXPECT_EQ(common.filename().string(), encodeFileName(kCommonProfile).toUtf8() + ".bvps");
    EXPECT_EQ(common.parent_path(), pathOf(profilesFolder()));
    EXPECT_TRUE(fs::is_regular_file(common));
    EXPECT_FALSE(fs::exists(withSuffix(common, ".backup")));
    EXPECT_FALSE(fs::exists(withSuffix(common, ".temp")));
    // 0700 and 0600 give only the owner access to the folder and to the file.
    EXPECT_EQ(modeOf(pathOf(profilesFolder())), 0700u);
    EXPECT_EQ(modeOf(common), 0600u);
    // Loading it made it modified again, so the save thread writes it once more.
    EXPECT_TRUE(profile(kCommonProfile).isModified());
    // The second save moves the first file's content to .backup, which gets the same 0600 mode.
    EXPECT_TRUE(ProfileManager::check()->save(kCommonProfile));
    EXPECT_TRUE(fs::is_regular_file(withSuffix(common, ".backup")));
    EXPECT_EQ(modeOf(withSuffix(common, ".backup")), 0600u);
}

TEST_F(ProfileFiles, SavingKeepsThePreviousContentAsBackup) {
    ASSERT_TRUE(settings::loadUserProfile(u"alice", true));
    // Loading a user with create set records that user as current in the common profile.
    EXPECT_EQ(settings::get<CString>(keys::CurrentUser, kCommonProfile), u"alice");
    saveAlice(1);
    saveAlice(2);
    const fs::path file = profileFile(u"alice");
    // .backup holds what the file held before the last save, 1, while the file itself has 2.
    EXPECT_EQ(reminderTypeIn(file), 2);
    EXPECT_EQ(reminderTypeIn(withSuffix(file, ".backup")), 1);
    EXPECT_FALSE(fs::exists(withSuffix(file, ".temp")));
    EXPECT_FALSE(profile(u"alice").isModified());
    // The file is the cipher text of the profile text under the passphrase.
    settings::UserProfile copy(u"alice");
    EXPECT_TRUE(ProfileManager::check()->load_from_file(copy, CString::fromUtf8(file.string())));
}

// Each case closes the profile, clears its four possible files and lays out a different damage: a
// truncated file is kept as .damaged, the backup's 1 is used when there is one, and with create a
// fresh profile reading 0 is made.
TEST_F(ProfileFiles, LoadsRecoverFromTheBackup) {
    ASSERT_TRUE(settings::loadUserProfile(u"alice", true));
    saveAlice(1);
    saveAlice(2);
    const fs::path file = profileFile(u"alice");
    const std::string good = readBytes(file);
    const std::string previous = readBytes(withSuffix(file, ".backup"));
    const struct {
        const char* name;
        bool profilePresent;   // else missing
        bool truncated;        // the profile file lost its last byte
        bool backupPresent;
        bool create;
        bool loads;
        int reminderType;      // as loaded
        bool damagedKept;
    } cases[] = {
        {"profile missing, backup present", false, false, true, false, true, 1, false},
        {"profile truncated, backup present", true, true, true, false, true, 1, true},
        {"profile present", true, false, true, false, true, 2, false},
        {"profile truncated, no backup, no create", true, true, false, false, false, 0, true},
        {"profile truncated, no backup, create", true, true, false, true, true, 0, true},
        {"nothing, no create", false, false, false, false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ProfileManager::check()->close_profile(u"alice", false));
        for (const char* suffix : {"", ".backup", ".damaged", ".backup.damaged"}) fs::remove(withSuffix(file, suffix));
        // Dropping the last byte of the good file is enough for the load to reject it.
        if (c.profilePresent) writeBytes(file, c.truncated ? good.substr(0, good.size() - 1) : good);
        if (c.backupPresent) writeBytes(withSuffix(file, ".backup"), previous);

        EXPECT_EQ(settings::loadUserProfile(u"alice", c.create), c.loads);
        EXPECT_EQ(fs::exists(withSuffix(file, ".damaged")), c.damagedKept);
        if (c.damagedKept) {
            // The .damaged file holds the truncated bytes as they were.
            EXPECT_EQ(readBytes(withSuffix(file, ".damaged")).size(), good.size() - 1);
        }
        if (c.loads) {
            EXPECT_EQ(settings::get<int>(keys::ReminderType, kCurrentUserProfile), c.reminderType);
            // The main file now loads with the same value, so a recovery also rewrote the file
            // from the backup or from the fresh profile.
            EXPECT_EQ(reminderTypeIn(file), c.reminderType);
        } else {
            EXPECT_THROW(settings::get<int>(keys::ReminderType, u"alice"), CEasyException);
            // The failed load left no profile, and creating one lets the next case's close_profile
            // succeed.
            ASSERT_TRUE(ProfileManager::check()->create(u"alice"));
        }
    }
}

TEST_F(ProfileFiles, AProfileLoadedAlreadyIsNotReadAgain) {
    ASSERT_TRUE(settings::loadUserProfile(u"alice", true));
    ASSERT_TRUE(settings::loadUserProfile(u"bob", true));
    settings::set<int>(keys::ReminderType, 3, u"alice");
    fs::remove(profileFile(u"alice"));
    // A loaded profile is served from memory: the file is gone and create is false, yet the load
    // succeeds with the unsaved 3 and writes nothing.
    EXPECT_TRUE(settings::loadUserProfile(u"alice", false));
    EXPECT_EQ(settings::get<CString>(keys::CurrentUser, kCommonProfile), u"alice");
    EXPECT_EQ(settings::get<int>(keys::ReminderType, kCurrentUserProfile), 3);
    EXPECT_FALSE(fs::exists(profileFile(u"alice")));
}

// CurrentUser starts as the common profile's own name; a user counts as current only while loaded,
// so closing it, clearing CurrentUser and shutting down each leave none.
TEST_F(ProfileFiles, AUserProfileIsCurrentOnlyWhileItIsLoaded) {
    EXPECT_EQ(settings::get<CString>(keys::CurrentUser, kCommonProfile), kCommonProfile);
    EXPECT_FALSE(settings::isUserProfileCurrent());
    ASSERT_TRUE(settings::loadUserProfile(u"alice", true));
    EXPECT_TRUE(settings::isUserProfileCurrent());
    ASSERT_TRUE(ProfileManager::check()->close_profile(u"alice", false));
    EXPECT_FALSE(settings::isUserProfileCurrent());
    settings::set<CString>(keys::CurrentUser, CString(), kCommonProfile);
    EXPECT_FALSE(settings::isUserProfileCurrent());
    settings::shutdown();
    EXPECT_FALSE(settings::isUserProfileCurrent());
}

TEST_F(ProfileFiles, RemovingDeletesTheFilesOfLoadedProfilesOnly) {
    ASSERT_TRUE(settings::loadUserProfile(u"alice", true));
    saveAlice(1);
    const fs::path file = profileFile(u"alice");
    writeBytes(withSuffix(file, ".temp"), "x");
    ASSERT_TRUE(ProfileManager::check()->close_profile(u"alice", false));
    // After close_profile the files stay on disk, but remove refuses a profile that is not loaded.
    EXPECT_FALSE(settings::removeUserProfile(u"alice"));
    EXPECT_TRUE(fs::exists(file));

    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    EXPECT_TRUE(settings::removeUserProfile(u"alice"));
    // Removal deletes the main file, the backup and a stray .temp, then drops the profile so that
    // reading it throws; an empty name throws.
    for (const char* suffix : {"", ".backup", ".temp"}) EXPECT_FALSE(fs::exists(withSuffix(file, suffix))) << suffix;
    EXPECT_THROW(settings::get<int>(keys::ReminderType, u"alice"), CEasyException);
    EXPECT_THROW(settings::removeUserProfile(u""), CEasyException);
}

TEST_F(ProfileFiles, SavingAProfileThatIsNotLoadedFails) {
    // Saving a name that is not loaded returns false, while an empty name throws instead.
    EXPECT_FALSE(settings::saveUserProfile(u"nobody"));
    EXPECT_THROW(settings::saveUserProfile(u""), CEasyException);
    // The pseudo name saves the current user, here the common profile.
    EXPECT_TRUE(settings::saveUserProfile(kCurrentUserProfile));
}

// Records the failure notices and whether settings could be read meanwhile.
class TestSaveNotifier : public settings::ProfileSaveNotifier {
public:
    // Runs on the failing save's thread; if the lock were still held, the async read would block
    // and the 5-second wait would leave lockFree false.
    void saveFailed(const CString& text) override {
        texts.push_back(text);
        // Another thread gets through: the manager's lock is free.
        auto read = std::async(std::launch::async,
                               [] { return settings::get<int>(keys::ReminderType, u"alice"); });
        lockFree = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
    std::vector<CString> texts;
    bool lockFree = false;
};

// Each case puts a non-empty folder where the save needs a file: at .temp the save fails silently,
// and at .backup it fails with one notice; either way the profile stays modified and the file
// keeps 1.
TEST_F(ProfileFiles, FailedSavesKeepTheProfileModified) {
    TestSaveNotifier notifier;
    settings::setProfileSaveNotifier(&notifier);
    ASSERT_TRUE(settings::loadUserProfile(u"alice", true));
    saveAlice(1);
    const fs::path file = profileFile(u"alice");
    const struct {
        const char* name;
        const char* blocked;  // a folder where the save needs a file
        bool notified;
    } cases[] = {
        {"temporary file cannot be written", ".temp", false},
        {"old backup cannot be deleted", ".backup", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The backup file from earlier saves must go so that a folder can be made at that path.
        fs::remove(withSuffix(file, ".backup"));
        // The inner folder makes the blocker non-empty, so it cannot be removed as an empty
        // directory.
        fs::create_directories(withSuffix(file, c.blocked) / "inside");
        notifier.texts.clear();
        settings::set<int>(keys::ReminderType, 2, u"alice");
        EXPECT_FALSE(settings::saveUserProfile(u"alice"));
        EXPECT_TRUE(profile(u"alice").isModified());
        EXPECT_EQ(reminderTypeIn(file), 1);
        ASSERT_EQ(notifier.texts.size(), c.notified ? 1u : 0u);
        if (c.notified) {
            EXPECT_TRUE(notifier.texts[0].Find(u"Application can't save current settings. Cause of error:") == 0)
                << notifier.texts[0];
            EXPECT_TRUE(notifier.lockFree);
        }
        fs::remove_all(withSuffix(file, c.blocked));
        // With the blocker gone the still-modified profile saves 2, and saveAlice(1) then restores
        // the state the next case starts from.
        EXPECT_TRUE(settings::saveUserProfile(u"alice"));
        EXPECT_EQ(reminderTypeIn(file), 2);
        saveAlice(1);
    }
    // Unregisters the notifier before the local object goes away.
    settings::setProfileSaveNotifier(nullptr);
}

// A file stands where the config folder must be made, so initialize throws and leaves no manager
// instance; once the file is removed it succeeds and reports that it created the settings.
TEST(ProfilesFolder, AFolderThatCannotBeMadeLeavesNoSettings) {
    testsupport::TempTree tree;
    tree.write("config", "a file where the folder should be");
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", tree.root().string() + "/config");
    testsupport::ScopedEnv system("BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string());
    bool created = true;
    EXPECT_THROW(settings::initialize(created), CEasyException);
    EXPECT_EQ(ProfileManager::instance(), nullptr);
    fs::remove(tree / "config");
    ASSERT_TRUE(settings::initialize(created));
    EXPECT_TRUE(created);
    settings::shutdown();
}

TEST(ProfilesFolder, ConfigIniCanNameAnotherFolder) {
    testsupport::TempTree tree;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (tree / "config").string());
    testsupport::ScopedEnv system("BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string());
    // Without config.ini the folder is a fixed path under XDG_CONFIG_HOME; a relative Folder is
    // taken from the system config folder with its trailing slash dropped, an absolute one is used
    // as given, and section and key match ignoring case.
    EXPECT_EQ(ProfileManager::get_profiles_folder(), tree.at("config/brimvel/profiles"));
    tree.write("system/config.ini", "[Profiles]\nFolder = shared/profiles/\n");
    EXPECT_EQ(ProfileManager::get_profiles_folder(), tree.at("system/shared/profiles"));
    tree.write("system/config.ini", "[profiles]\nfolder=" + (tree / "elsewhere").string() + "\n");
    EXPECT_EQ(ProfileManager::get_profiles_folder(), tree.at("elsewhere"));
}

// Programs started together each find or make the common profile, and what
// they leave behind loads: the profile files are never written by two
// processes at once.
TEST(ProfilesFolder, ProgramsStartingTogetherAllGetTheirSettings) {
    // Each round uses a fresh config folder, so the three programs race to create the common
    // profile from nothing.
    constexpr int kRounds = 10;
    testsupport::TempTree tree;
    testsupport::ScopedEnv system("BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        testsupport::ScopedEnv config("XDG_CONFIG_HOME", (tree / ("config" + std::to_string(round))).string());
        testsupport::ProcessSignal go;
        // Exit codes: 2 if the start signal never came within 20 seconds, 1 if initialize returned
        // false, and 0 when it started and shut down.
        const auto start = [&go] {
            if (!go.wait(20'000)) return 2;
            bool created = false;
            const bool started = settings::initialize(created);
            if (started) settings::shutdown();
            return started ? 0 : 1;
        };
        std::vector<std::unique_ptr<testsupport::BackgroundChild>> programs;
        for (int i = 0; i < 3; ++i) programs.push_back(std::make_unique<testsupport::BackgroundChild>(start));
        // One post per child lets all three past the signal at about the same moment.
        for (size_t i = 0; i < programs.size(); ++i) go.post();
        for (const auto& program : programs) EXPECT_EQ(program->wait(), 0);
        const fs::path file = profileFile(kCommonProfile);
        // Whatever the race left behind must load, and no .temp may remain.
        EXPECT_NE(reminderTypeIn(file), -1);
        EXPECT_FALSE(fs::exists(withSuffix(file, ".temp")));
    }
}

}  // namespace
