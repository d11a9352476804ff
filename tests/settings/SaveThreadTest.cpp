// The profile save thread, with short intervals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "SettingsFixture.h"
#include "xml/DOMImplementationLoader.h"

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using settings::kCommonProfile;
using settings::details::ProfileManager;

// Waits up to ten seconds for the condition.
template <class Condition>
bool eventually(Condition condition) {
    // Polls every 2 ms against a steady clock, so a change to the wall clock cannot shorten or
    // stretch the ten-second limit; on timeout it returns false and the caller's EXPECT reports
    // the failure instead of hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

fs::path profileFile(const CString& name) {
    return fs::path(ProfileManager::get_profile_file(name).toUtf8());
}

// Loads the file into a separate UserProfile with its own ProfileManager, so the check sees what
// is on disk rather than the value in memory; -1 marks a load failure and matches no test value.
int reminderTypeOnDisk(const CString& name) {
    settings::UserProfile profile(u"reader");
    ProfileManager reader;
    if (!reader.load_from_file(profile, ProfileManager::get_profile_file(name))) return -1;
    return profile.get<int>(keys::ReminderType);
}

class SaveThreadConcurrency : public SettingsFixture {
protected:
    void SetUp() override {
        // The program loads its dictionary before the settings start; the
        // save thread stops once the XML layer is closed.
        loader = DOMImplementationLoader::instance();
        SettingsFixture::SetUp();
        // The save thread starts asynchronously, so SetUp waits for it before any test relies on
        // it.
        ASSERT_TRUE(eventually([] { return settings::isSaveThreadRunning(); }));
    }
    void TearDown() override {
        SettingsFixture::TearDown();
        // Clears the exit flag after the base teardown, so the next test's settings start
        // normally, and releases the loader last.
        settings::setApplicationExitFlag(false);
        loader.reset();
    }
    // Millisecond timing replaces the fixture's, so saves and retries happen within a few polls of
    // eventually.
    settings::details::SaveTiming saveTiming() const override {
        return {std::chrono::milliseconds(1), 5, std::chrono::milliseconds(5)};
    }

    std::shared_ptr<DOMImplementationLoader> loader;
};

TEST_F(SaveThreadConcurrency, WritesChangedProfiles) {
    // The first start's second save makes the backup.
    EXPECT_TRUE(eventually([] { return fs::exists(profileFile(kCommonProfile).string() + ".backup"); }));
    ASSERT_TRUE(settings::loadUserProfile(u"alice", true));
    for (int value : {4, 5}) {
        settings::set<int>(keys::ReminderType, value, u"alice");
        // Waits for each value in turn to reach the file, showing that a later change is saved
        // again after the first.
        EXPECT_TRUE(eventually([&] { return reminderTypeOnDisk(u"alice") == value; })) << value;
    }
}

// Counts failure notices.
class CountingNotifier : public settings::ProfileSaveNotifier {
public:
    void saveFailed(const CString&) override { ++calls; }
    std::atomic<int> calls{0};
};

TEST_F(SaveThreadConcurrency, RetriesAFailedSave) {
    CountingNotifier notifier;
    settings::setProfileSaveNotifier(&notifier);
    ASSERT_TRUE(settings::loadUserProfile(u"alice", true));
    ASSERT_TRUE(settings::saveUserProfile(u"alice"));
    // A directory with content now sits where the backup file goes, so the save fails and the
    // notifier is called; waiting for two calls shows the thread retries instead of giving up
    // after the first failure.
    const fs::path blocked = profileFile(u"alice").string() + ".backup";
    fs::remove(blocked);
    fs::create_directories(blocked / "inside");
    settings::set<int>(keys::ReminderType, 6, u"alice");
    EXPECT_TRUE(eventually([&] { return notifier.calls >= 2; }));
    EXPECT_NE(reminderTypeOnDisk(u"alice"), 6);
    fs::remove_all(blocked);
    // Once the blocking directory is removed, a later retry succeeds without any new set call.
    EXPECT_TRUE(eventually([] { return reminderTypeOnDisk(u"alice") == 6; }));
    // Unregistered before the local notifier goes out of scope.
    settings::setProfileSaveNotifier(nullptr);
}

TEST_F(SaveThreadConcurrency, EndsWhenTheApplicationExits) {
    // The exit flag alone stops the thread; shutdown afterwards must still write the common
    // profile itself.
    settings::setApplicationExitFlag(true);
    EXPECT_TRUE(eventually([] { return !settings::isSaveThreadRunning(); }));
    // The stop still writes the common profile.
    settings::set<CString>(keys::DefaultGuiLanguage, u"Deutsch", kCommonProfile);
    settings::shutdown();
    settings::UserProfile common(kCommonProfile);
    ProfileManager reader;
    ASSERT_TRUE(reader.load_from_file(common, ProfileManager::get_profile_file(kCommonProfile)));
    EXPECT_EQ(common.get<CString>(keys::DefaultGuiLanguage), u"Deutsch");
}

TEST_F(SaveThreadConcurrency, EndsWhenTheXmlLayerCloses) {
    loader.reset();
    // Waits for the save thread to let go.
    DOMImplementationLoader::release();
    // No polling is needed here: release has already waited, so the thread must be gone and the
    // XML layer's save-thread count back to zero.
    EXPECT_FALSE(settings::isSaveThreadRunning());
    EXPECT_EQ(xml::profileSaveThreads().load(), 0);
}

}  // namespace
