#pragma once
// The process-wide keeper of the loaded profiles and of their files. Every
// operation holds the manager's recursive lock for its whole run, so a
// translator may read other settings on the same thread.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include "UserProfile.h"
#include "platform/process/InterProcessLock.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace settings {

// Told when the settings could not be saved, after the manager's lock has
// been released, on the thread that saved (often the save thread).
class ProfileSaveNotifier {
public:
    virtual ~ProfileSaveNotifier() = default;
    virtual void saveFailed(const CString& text) = 0;
};

// The notifier must outlive its installation; null restores the default,
// which shows the text in a message box.
void setProfileSaveNotifier(ProfileSaveNotifier* notifier);

}  // namespace settings

namespace settings::details {

// How often the save thread looks for changes: it polls the stop flags every
// `poll`, `polls` times, then waits `settle` before writing what changed.
struct SaveTiming {
    std::chrono::milliseconds poll{10};
    int polls = 50;
    std::chrono::milliseconds settle{250};
};

class ProfileSecrets;

class ProfileManager {
public:
    // Ordered by UTF-16 code units; names that differ in case are two profiles.
    using ProfileMap = std::map<CString, std::unique_ptr<UserProfile>>;

    ProfileManager();
    ~ProfileManager();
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
    // Whether the profile of that name (not the pseudo name) is loaded.
    bool isLoaded(const CString& name);

    // Adds a new profile with the schema's defaults and the common profile's
    // "Default GUI Language" as its language; false when it is loaded already.
    bool create(const CString& name);

    // Loads the profile from its file, from its backup copy when the file is
    // missing or damaged, or (with `create`) makes and saves a new one. A
    // damaged file is kept as "<file>.damaged" before anything replaces it.
    // Every successful load makes the profile the current user.
    bool load(const CString& name, bool create);
    // Writes a loaded profile (the pseudo name allowed) to its file. False
    // when it is not loaded or the file could not be replaced.
    bool save(const CString& name);
    // Unloads a profile, written to its file first with `save`.
    bool close_profile(const CString& name, bool save);
    // Unloads a profile and deletes its files; false, deleting nothing, when
    // it is not loaded.
    bool remove(const CString& name);

    // Reads an enciphered profile file into `profile`; false when it cannot
    // be read, deciphered or parsed. Passwords come from the Secret Service
    // where the file holds them empty; a file that still holds one the
    // service has now taken is written again without it.
    bool load_from_file(UserProfile& profile, const CString& file);
    // Writes `profile` through "<file>.temp", keeps the previous file as
    // "<file>.backup" and swaps the new one in with one rename. On every
    // failure the profile stays modified, so the save thread tries again.
    // Passwords the Secret Service holds are written empty.
    bool save_to_file(UserProfile* profile, const CString& file);

    // The save thread's body: writes every modified profile about once a
    // second until the application exits, the XML layer closes or the
    // manager is asked to stop.
    void save_loop();
    // Asks the save loop to end; the settings' shutdown then joins it.
    void requestStop() { stopping_ = true; }

    // The configured profiles folder, else "<configuration folder>/profiles".
    static CString get_profiles_folder();
    static CString get_profile_file(const CString& name);
    // Creates the folder when missing and makes it private (0700, ours, not
    // a link); throws ApiException when it cannot be.
    static void ensure_profiles_folder(const CString& folder);
    // The thread procedure handed to beginThread.
    static UINT save_thread_proc(void* param);

    // For tests, which must not wait a second for each save.
    static void setSaveTiming(const SaveTiming& timing);
    static SaveTiming saveTiming();

private:
    // The manager's lock; the outermost holder delivers a pending failure
    // notice once it has let go of the lock.
    class Lock {
    public:
        explicit Lock(ProfileManager& manager);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        ProfileManager& manager_;
    };
    // Keeps other processes away from the profile files while this one reads,
    // creates or replaces them, so two programs started together never write
    // one file at once. Taken under the manager's lock; nested holders share
    // the outermost one's.
    class FilesLock {
    public:
        explicit FilesLock(ProfileManager& manager);
        ~FilesLock();
        FilesLock(const FilesLock&) = delete;
        FilesLock& operator=(const FilesLock&) = delete;

    private:
        ProfileManager& manager_;
    };

    bool stopRequested() const;
    bool keepDamaged(const CString& file, const CString& damaged);
    ProfileSecrets& secrets();

    std::recursive_mutex mutex_;
    ProfileMap profiles_;
    int lockDepth_ = 0;
    int filesLockDepth_ = 0;
    std::unique_ptr<platform::InterProcessLock> filesLock_;
    std::unique_ptr<ProfileSecrets> secrets_;
    CString pendingNotice_;
    std::atomic<bool> stopping_{false};
};

// Makes the singleton; false when it exists already.
bool createProfileManager();
// Lets go of the singleton; it ends with its last holder.
void releaseProfileManager();

}  // namespace settings::details

namespace settings {

// Set by the main window when it closes; the save thread ends when it sees it.
void setApplicationExitFlag(bool exiting);
bool applicationExitFlag();
// True while the save thread's procedure runs.
bool isSaveThreadRunning();

}  // namespace settings
