#include "ProfileManager.h"

#include <mutex>

#include "SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/Trace.h"

namespace settings::details {

namespace {

// Worker and monitor threads read settings while the UI thread may stop
// them: each call takes its own reference, so the manager outlives the call.
// A small lock of its own rather than the manager's, which lives inside.
struct Singleton {
    std::mutex mutex;
    std::shared_ptr<ProfileManager> manager;
};

Singleton& singleton() {
    static Singleton instance;
    return instance;
}

}  // namespace

std::shared_ptr<ProfileManager> ProfileManager::instance() {
    std::lock_guard lock(singleton().mutex);
    return singleton().manager;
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
    std::lock_guard lock(singleton().mutex);
    if (singleton().manager) return false;
    singleton().manager = std::make_shared<ProfileManager>();
    return true;
}

void releaseProfileManager() {
    std::shared_ptr<ProfileManager> released;
    {
        std::lock_guard lock(singleton().mutex);
        released.swap(singleton().manager);
    }
    // Destroyed here, outside the lock, unless a call still holds it.
}

}  // namespace settings::details
