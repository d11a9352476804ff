#include "ProfileManager.h"

#include <atomic>

#include "SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/Trace.h"

namespace settings::details {

namespace {

// Worker and monitor threads read settings while the UI thread may stop
// them: each call takes its own reference, so the manager outlives the call.
std::atomic<std::shared_ptr<ProfileManager>> singleton;

}  // namespace

std::shared_ptr<ProfileManager> ProfileManager::instance() {
    return singleton.load();
}

std::shared_ptr<ProfileManager> ProfileManager::check() {
    std::shared_ptr<ProfileManager> manager = instance();
    if (!manager) throw CEasyException(u"[ ProfileManager::check ] manager not exists", false);
    return manager;
}

ProfileManager::ProfileMap::iterator ProfileManager::find_profile(const CString& name) {
    std::lock_guard lock(mutex_);
    if (name.IsEmpty()) throw CEasyException(u"[ ProfileManager::find_profile ] empty profile name", true);
    if (name == kCurrentUserProfile) {
        const auto found = profiles_.find(get<CString>(keys::CurrentUser, kCommonProfile));
        if (found == profiles_.end())
            throw CEasyException(u"can't find current profile by 'current_user' property", false);
        return found;
    }
    const auto found = profiles_.find(name);
    if (found == profiles_.end()) throw CEasyException(u"can't found settings profile: ", name, false);
    return found;
}

bool ProfileManager::create(const CString& name) {
    std::lock_guard lock(mutex_);
    if (profiles_.count(name)) return false;
    auto profile = std::make_unique<UserProfile>(name);
    profile->registerProperties();
    try {
        const CString language = get<CString>(keys::DefaultGuiLanguage, kCommonProfile);
        profile->set<CString>(keys::CurrentLanguage, language);
    } catch (const CEasyException& e) {
        // The common profile itself is being created.
        trace(u"[ ProfileManager::create ] <error> %s", e.GetText(false));
    }
    profiles_.emplace(name, std::move(profile));
    return true;
}

bool createProfileManager() {
    std::shared_ptr<ProfileManager> expected;
    return singleton.compare_exchange_strong(expected, std::make_shared<ProfileManager>());
}

void releaseProfileManager() {
    singleton.store(nullptr);
}

}  // namespace settings::details
