/*
 * Keeps the loaded user profiles in a name-keyed map inside one process-wide ProfileManager. The
 * manager is reached through a shared pointer that createProfileManager sets and
 * releaseProfileManager clears. load finds a profile's file, falls back to its backup and sets
 * damaged files aside, then creates a new profile if asked. save, close_profile and remove resolve
 * names and hand the file work to save_to_file. Operations lock mutex_, directly or through Lock,
 * and file work also takes FilesLock. The current user is the name stored under CurrentUser in the
 * common profile.
 */
#include "ProfileManager.h"

#include <mutex>

#include "ProfileSecrets.h"
#include "SettingsKeys.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileReplace.h"
#include "shared/EasyException.h"
#include "shared/File.h"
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

// A function-local static built on the first call, so it exists before any manager is created.
Singleton& singleton() {
    static Singleton instance;
    return instance;
}

}  // namespace

ProfileManager::ProfileManager() = default;
ProfileManager::~ProfileManager() = default;

// Made on first use: the common profile alone never asks the session bus.
ProfileSecrets& ProfileManager::secrets() {
    std::lock_guard lock(mutex_);
    if (!secrets_) secrets_ = std::make_unique<ProfileSecrets>();
    return *secrets_;
}

std::shared_ptr<ProfileManager> ProfileManager::instance() {
    std::lock_guard lock(singleton().mutex);
    // Returns a copy of the pointer, which is empty before createProfileManager and after
    // releaseProfileManager.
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
    // kCurrentUserProfile is resolved through the CurrentUser name in the common profile. A
    // missing entry throws instead of returning end().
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

bool ProfileManager::isLoaded(const CString& name) {
    std::lock_guard lock(mutex_);
    return profiles_.count(name) != 0;
}

bool ProfileManager::create(const CString& name) {
    Lock lock(*this);
    if (profiles_.count(name)) return false;
    auto profile = std::make_unique<UserProfile>(name);
    profile->registerProperties();
    try {
        const CString language = get<CString>(keys::DefaultGuiLanguage, kCommonProfile);
        // The new profile starts in the common profile's default GUI language.
        profile->set<CString>(keys::CurrentLanguage, language);
    } catch (const CEasyException& e) {
        // The common profile itself is being created.
        trace(u"[ ProfileManager::create ] <error> %s", e.GetText(false));
    }
    // create only adds to the map; nothing is written until save.
    profiles_.emplace(name, std::move(profile));
    return true;
}

bool ProfileManager::keepDamaged(const CString& file, const CString& damaged) {
    // MOVEFILE_REPLACE_EXISTING lets a newer damaged file take the place of an older one with the
    // same name.
    if (MoveFileExW(file, damaged, MOVEFILE_REPLACE_EXISTING)) return true;
    trace(u"[ ProfileManager::load ] <error> can't keep damaged profile file %s as %s", file, damaged);
    return false;
}

bool ProfileManager::load(const CString& name, bool create) {
    Lock lock(*this);
    // An already-loaded profile is only made current again; its file is not read a second time.
    if (profiles_.count(name)) {
        set<CString>(keys::CurrentUser, name, kCommonProfile);
        return true;
    }
    // Looking for the file and creating it are one step for other processes.
    FilesLock files(*this);
    const CString file = get_profile_file(name);
    const CString backup = file + u".backup";
    bool found = pathExists(file.str());
    bool fromBackup = false;
    // If the main file fails to load, it is moved to ".damaged". The loop then moves the backup
    // over the main name and tries it once. If that also fails, it is moved to the backup's
    // ".damaged" name and the loop ends. When the main file is missing, the loop goes straight to
    // the backup.
    for (;;) {
        if (!found && !fromBackup && pathExists(backup.str())) {
            found = MoveFileExW(backup, file, MOVEFILE_REPLACE_EXISTING) != FALSE;
            fromBackup = found;
        }
        if (!found) break;
        auto profile = std::make_unique<UserProfile>(name);
        if (load_from_file(*profile, file)) {
            profiles_.emplace(name, std::move(profile));
            set<CString>(keys::CurrentUser, name, kCommonProfile);
            trace(u"[ ProfileManager::load ] <trace> profile %s successfully loaded from file: %s", name, file);
            return true;
        }
        // Nothing replaces a damaged file before it is kept aside: it may
        // still be recovered by hand.
        if (!keepDamaged(file, fromBackup ? backup + u".damaged" : file + u".damaged")) return false;
        found = false;
        if (fromBackup) break;
    }
    // Reached when no file could be loaded. Only with create set is a fresh profile made, saved
    // and made current.
    if (!create) return false;
    if (this->create(name) && save(name)) {
        set<CString>(keys::CurrentUser, name, kCommonProfile);
        trace(u"[ ProfileManager::load ] <trace> create new profile: %s, file: %s ", name, file);
        return true;
    }
    trace(u"[ ProfileManager::load ] <error> can't create and(or) save user profile for user: %s", name);
    return false;
}

bool ProfileManager::save(const CString& profileName) {
    Lock lock(*this);
    if (profileName.IsEmpty()) throw CEasyException(u"[ ProfileManager::save ] strProfileName is empty", true);
    // kCurrentUserProfile is resolved here directly, not through find_profile, so an unknown name
    // gives false instead of an exception.
    const CString name =
        profileName == kCurrentUserProfile ? get<CString>(keys::CurrentUser, kCommonProfile) : profileName;
    const auto found = profiles_.find(name);
    if (found == profiles_.end()) {
        trace(u"[ ProfileManager::save ] <error> can't found profile: user: %s, pofile name: %s", profileName, name);
        return false;
    }
    return save_to_file(found->second.get(), get_profile_file(name));
}

bool ProfileManager::close_profile(const CString& name, bool save) {
    Lock lock(*this);
    const auto found = profiles_.find(name);
    if (found == profiles_.end()) return false;
    // The save runs while the profile is still in the map, and the erase follows in either case.
    if (save) save_to_file(found->second.get(), get_profile_file(name));
    profiles_.erase(found);
    return true;
}

bool ProfileManager::remove(const CString& name) {
    Lock lock(*this);
    if (name.IsEmpty()) throw CEasyException(u"[ ProfileManager::remove ] empty profile name", true);
    // Closing without saving means the files removed next are not written again first.
    if (!close_profile(name, false)) return false;
    FilesLock files(*this);
    const CString file = get_profile_file(name);
    // The backup and temporary files are removed too, and the secrets kept for this file are then
    // forgotten.
    for (const CString& path : {file, file + u".backup", file + u".temp"}) Util::File::Remove(path, true);
    secrets().forget(file);
    return true;
}

bool createProfileManager() {
    std::lock_guard lock(singleton().mutex);
    // A second call keeps the existing manager and returns false.
    if (singleton().manager) return false;
    singleton().manager = std::make_shared<ProfileManager>();
    return true;
}

void releaseProfileManager() {
    std::shared_ptr<ProfileManager> released;
    {
        std::lock_guard lock(singleton().mutex);
        // Swapping under the lock empties the slot, so later calls to instance see no manager.
        // References already handed out stay valid.
        released.swap(singleton().manager);
    }
    // Destroyed here, outside the lock, unless a call still holds it.
}

}  // namespace settings::details
