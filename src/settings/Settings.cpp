#include "Settings.h"

#include "SerializerRegistry.h"
#include "SettingsKeys.h"
#include "shared/SettingsHook.h"
#include "shared/ShellIcons.h"
#include "shared/TimeUtils.h"

namespace settings {

namespace details {

void throwNoManager() {
    throw std::runtime_error("[ settings::get ] can't get ProfileManager instance");
}

}  // namespace details

namespace {

// How crash reporting below the settings turns a setting off.
class ProfileSettingsWriter : public SettingsWriter {
public:
    void setBool(const CString& key, bool value, const CString& profile) override {
        settings::set<bool>(key, value, profile);
    }
};

ProfileSettingsWriter writer;

}  // namespace

bool initialize(bool& created) {
    created = false;
    if (!details::createProfileManager()) return false;
    details::registerEnumSerializers();
    const std::shared_ptr<details::ProfileManager> manager = details::ProfileManager::check();
    // Profiles are kept in memory only, so the common profile is new on every start.
    created = true;
    manager->create(kCommonProfile);
    manager->set<CString>(keys::CurrentUser, kCommonProfile, kCommonProfile);
    setSettingsWriter(&writer);
    return true;
}

void shutdown() {
    if (details::ProfileManager::instance()) {
        details::ProfileManager::check();
        setSettingsWriter(nullptr);
        details::releaseProfileManager();
    }
    details::clearSerializerRegistry();
}

}  // namespace settings

void refreshShellIconsIfEnabled() {
    if (settings::get<bool>(settings::keys::UseOverlayIcons, settings::kCurrentUserProfile)) refreshShellIcons();
}

CString formatFileTime(const FILETIME& fileTime) {
    return toCTime(fileTime).Format(
        settings::get<CString>(settings::keys::DateTimeFormatString, settings::kCurrentUserProfile));
}
