#pragma once
// Every setting is read and written here, by key and profile name (a user's
// name, "BrimvelCommonProfile", or "__CurrentUser_PROFILE_ID__" for the user
// last loaded). Failures are exceptions: std::runtime_error without settings
// or for an unknown key, CEasyException for a profile that is not loaded,
// std::bad_any_cast for a value of another type.
#include <stdexcept>
#include <type_traits>

#include "ProfileManager.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace settings {

namespace details {
[[noreturn]] void throwNoManager();
}

template <class T>
T get(const CString& key, const CString& profileName) {
    const std::shared_ptr<details::ProfileManager> manager = details::ProfileManager::instance();
    if (!manager) details::throwNoManager();
    return manager->get<T>(key, profileName);
}

template <class T>
void set(const CString& key, const std::type_identity_t<T>& value, const CString& profileName) {
    const std::shared_ptr<details::ProfileManager> manager = details::ProfileManager::instance();
    if (!manager) details::throwNoManager();
    manager->set<T>(key, value, profileName);
}

// Starts the settings: loads the common profile from its file (or creates
// it; `created` tells) and starts the save thread. False when the settings
// run already or the common profile cannot be had; throws when the profiles
// folder cannot be made.
bool initialize(bool& created);
// Saves and unloads the common profile and stops the save thread. A user's
// profile still loaded is not saved here.
void shutdown();

// Loads a user's profile (creating it when asked and missing) and makes it
// the current user's.
bool loadUserProfile(const CString& userName, bool create);
// Whether a user's profile is the current one. The common profile stands
// as the current one from the start until a user's profile is loaded; false
// then, and without settings.
bool isUserProfileCurrent();
// Writes a loaded profile to its file.
bool saveUserProfile(const CString& profileName);
// Unloads a profile and deletes its files.
bool removeUserProfile(const CString& profileName);

}  // namespace settings

// Asks the file manager to redraw our emblems when the current user shows them.
void refreshShellIconsIfEnabled();

// The local time of a file time in the current user's date and time pattern.
CString formatFileTime(const FILETIME& fileTime);
