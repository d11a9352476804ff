#pragma once
// Running settings for one test, over the home, drive and share fixture
// tables, stopped again at the end.
#include <gtest/gtest.h>

#include <any>
#include <map>

#include "settings/ProfileManager.h"
#include "settings/ProfileText.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/PathFixture.h"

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

protected:
    void SetUp() override {
        PathFixture::SetUp();
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        EXPECT_TRUE(created);
    }
    void TearDown() override {
        settings::shutdown();
        PathFixture::TearDown();
    }

    // A user's profile, made current as loading it would.
    static settings::UserProfile& addUser(const CString& name) {
        settings::details::ProfileManager::check()->create(name);
        settings::set<CString>(settings::keys::CurrentUser, name, settings::kCommonProfile);
        return profile(name);
    }
};
