#pragma once
// Running settings for one test, over the home, drive and share fixture
// tables and a configuration folder of its own, stopped again at the end.
// The save thread runs but waits far longer than any test, so files change
// only when a test saves; save-thread tests choose their own timing.
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <map>
#include <string>

#include "settings/ProfileManager.h"
#include "settings/ProfileText.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/PathFixture.h"
#include "support/ChildProcess.h"

class SettingsFixture : public PathFixture {
public:
    static settings::UserProfile& profile(const CString& name) {
        return *settings::details::ProfileManager::check()->find_profile(name)->second;
    }

    // The stored values of a profile's persistent keys, as its text holds them.
    static std::map<CString, std::any> storedValues(settings::UserProfile& p) {
        std::map<CString, std::any> values;
        settings::details::readParams(p.serialize(), values, true);
        return values;
    }

    // A save thread that never gets round to saving, but stops at once.
    static settings::details::SaveTiming idleSaveThread() {
        return {std::chrono::milliseconds(5), 1000000, std::chrono::milliseconds(0)};
    }

protected:
    void SetUp() override {
        PathFixture::SetUp();
        env.push_back(std::make_unique<testsupport::ScopedEnv>("BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", sessionBusAddress()));
        setUpEnvironment();
        settings::details::ProfileManager::setSaveTiming(saveTiming());
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        EXPECT_TRUE(created);
    }
    void TearDown() override {
        settings::shutdown();
        settings::details::ProfileManager::setSaveTiming(settings::details::SaveTiming());
        // Last set, first restored: a test's own bus follows the fixture's.
        while (!env.empty()) env.pop_back();
        PathFixture::TearDown();
    }

    virtual settings::details::SaveTiming saveTiming() const { return idleSaveThread(); }
    // The test's own variables, set before the settings start their save
    // thread: a variable changed while another thread reads the environment
    // can crash that thread.
    virtual void setUpEnvironment() {}
    // The desktop's session bus: by default one that is not there, so that
    // no test reaches the Secret Service of the desktop it runs on. A test's
    // setUpEnvironment may name another.
    virtual std::string sessionBusAddress() const { return "unix:path=" + (tree / "no-session-bus").string(); }

    // A user's profile, made current as loading it would.
    static settings::UserProfile& addUser(const CString& name) {
        settings::details::ProfileManager::check()->create(name);
        settings::set<CString>(settings::keys::CurrentUser, name, settings::kCommonProfile);
        return profile(name);
    }

    // Runs `body` in a child process with settings of its own. A fork while
    // the save thread holds the manager's lock would leave the child's copy
    // of that lock held for ever, so the settings stop around the fork.
    testsupport::ChildResult runInChildWithSettings(const std::function<void()>& body) {
        settings::shutdown();
        const auto result = testsupport::runInChild([&] {
            bool created = false;
            if (!settings::initialize(created)) _exit(90);
            body();
        });
        bool created = false;
        EXPECT_TRUE(settings::initialize(created));
        return result;
    }

    // The profiles folder of this test.
    CString profilesFolder() const { return tree.at("config/brimvel/profiles"); }
};
