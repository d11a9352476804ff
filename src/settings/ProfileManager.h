#pragma once
// The process-wide keeper of the loaded profiles. Every operation holds the
// manager's recursive lock for its whole run, so a translator may read other
// settings on the same thread.
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include "UserProfile.h"
#include "platform/CString.h"

namespace settings::details {

class ProfileManager {
public:
    // Ordered by UTF-16 code units; names that differ in case are two profiles.
    using ProfileMap = std::map<CString, std::unique_ptr<UserProfile>>;

    ProfileManager() = default;
    ProfileManager(const ProfileManager&) = delete;
    ProfileManager& operator=(const ProfileManager&) = delete;

    // The singleton, held for the caller's call: null before the settings
    // start and after they stop, and never freed under a caller.
    static std::shared_ptr<ProfileManager> instance();
    // The singleton; throws CEasyException "[ ProfileManager::check ] manager
    // not exists" when there is none.
    static std::shared_ptr<ProfileManager> check();

    template <class T>
    T get(const CString& key, const CString& profileName) {
        std::lock_guard lock(mutex_);
        return find_profile(profileName)->second->template get<T>(key);
    }

    template <class T>
    void set(const CString& key, const std::type_identity_t<T>& value, const CString& profileName) {
        std::lock_guard lock(mutex_);
        find_profile(profileName)->second->template set<T>(key, value);
    }

    // "__CurrentUser_PROFILE_ID__" stands for the profile that the common
    // profile's "Current User" names. Throws CEasyException for an empty name
    // or a profile that is not loaded.
    ProfileMap::iterator find_profile(const CString& name);

    // Adds a new profile with the schema's defaults and the common profile's
    // "Default GUI Language" as its language; false when it is loaded already.
    bool create(const CString& name);

private:
    std::recursive_mutex mutex_;
    ProfileMap profiles_;
};

// Makes the singleton; false when it exists already.
bool createProfileManager();
// Lets go of the singleton; it ends with its last holder.
void releaseProfileManager();

}  // namespace settings::details
