/*
 * Starts and stops the process-wide settings, and formats times in the current user's date and
 * time pattern. initialize creates the profile manager, registers the enumeration serializers,
 * makes sure the profiles folder exists, loads or creates the common profile, installs the writer
 * used by crash reporting, and starts the save thread. shutdown undoes these steps in reverse
 * order. The save thread object is shared between the two under saveThreadMutex.
 */
#include "Settings.h"

#include <mutex>

#include "DateTimeTexts.h"
#include "SerializerRegistry.h"
#include "SettingsKeys.h"
#include "platform/errors/LastError.h"
#include "platform/text/LocaleTexts.h"
#include "shared/ApiErrorText.h"
#include "shared/BeginThread.h"
#include "shared/SettingsHook.h"
#include "shared/ShellIcons.h"
#include "shared/TimeUtils.h"
#include "shared/Trace.h"

namespace settings {

namespace details {

// Called by get and set in the header when no profile manager exists; declared noreturn there.
void throwNoManager() {
    throw std::runtime_error("[ settings::get ] can't get ProfileManager instance");
}

}  // namespace details

namespace {

// How crash reporting below the settings turns a setting off.
class ProfileSettingsWriter : public SettingsWriter {
public:
    // Goes through settings::set, so without running settings it throws like any other set.
    void setBool(const CString& key, bool value, const CString& profile) override {
        settings::set<bool>(key, value, profile);
    }
};

ProfileSettingsWriter writer;

// The save thread's stack, as small as its work allows.
constexpr UINT kSaveThreadStackSize = 65536;

std::mutex saveThreadMutex;
std::unique_ptr<CWinThread> saveThread;

// Waits for the save thread, which has been asked to end.
void stopSaveThread() {
    // The thread object is taken out under the lock and destroyed after the lock is released, so
    // waiting for the thread holds no lock.
    std::unique_ptr<CWinThread> thread;
    {
        std::lock_guard lock(saveThreadMutex);
        thread.swap(saveThread);
    }
    // Destroying the thread object joins it.
}

}  // namespace

bool initialize(bool& created) {
    created = false;
    // False when createProfileManager refuses, as when the settings already run; nothing has been
    // changed at that point.
    if (!details::createProfileManager()) return false;
    // Comes before any profile is loaded, so values of the enumeration types and std::string have
    // serializers when a file is read.
    details::registerEnumSerializers();
    try {
        details::ProfileManager::ensure_profiles_folder(details::ProfileManager::get_profiles_folder());
    } catch (...) {
        // Without a profiles folder there are no settings: the next attempt
        // starts from scratch.
        details::releaseProfileManager();
        details::clearSerializerRegistry();
        throw;
    }
    const std::shared_ptr<details::ProfileManager> manager = details::ProfileManager::check();
    // A first load without creation tells whether the file existed; only its failure sets created
    // and retries with creation.
    if (!manager->load(kCommonProfile, false)) {
        created = true;
        if (!manager->load(kCommonProfile, true)) {
            trace(u"[ settings::initialize ] <error> can't create global user profile, last error: %s ",
                  getApiErrorText(GetLastError()));
            return false;
        }
    }
    // Set only after the common profile is loaded, so the writer has a manager and a loaded
    // profile to write into.
    setSettingsWriter(&writer);
    std::lock_guard lock(saveThreadMutex);
    saveThread = beginThread(&details::ProfileManager::save_thread_proc, nullptr, THREAD_PRIORITY_NORMAL,
                             kSaveThreadStackSize);
    return true;
}

void shutdown() {
    if (const std::shared_ptr<details::ProfileManager> manager = details::ProfileManager::instance()) {
        // Asked to stop before the join in stopSaveThread; otherwise that join would wait for a
        // thread that never ends.
        manager->requestStop();
        stopSaveThread();
        setSettingsWriter(nullptr);
        manager->close_profile(kCommonProfile, true);
        details::releaseProfileManager();
    }
    details::clearSerializerRegistry();
}

bool loadUserProfile(const CString& userName, bool create) {
    return details::ProfileManager::check()->load(userName, create);
}

bool isUserProfileCurrent() {
    const std::shared_ptr<details::ProfileManager> manager = details::ProfileManager::instance();
    if (!manager) return false;
    const CString current = manager->get<CString>(keys::CurrentUser, kCommonProfile);
    // Current User holds kCommonProfile until a user's profile is loaded; a named profile that is
    // no longer loaded also counts as not current.
    return current != kCommonProfile && manager->isLoaded(current);
}

bool saveUserProfile(const CString& profileName) {
    return details::ProfileManager::check()->save(profileName);
}

bool removeUserProfile(const CString& profileName) {
    return details::ProfileManager::check()->remove(profileName);
}

}  // namespace settings

void refreshShellIconsIfEnabled() {
    if (settings::get<bool>(settings::keys::UseOverlayIcons, settings::kCurrentUserProfile)) refreshShellIcons();
}

CString formatFileTime(const FILETIME& fileTime) {
    return formatTime(toCTime(fileTime));
}

CString formatTime(const CTime& time) {
    SYSTEMTIME local;
    local.wYear = static_cast<WORD>(time.GetYear());
    local.wMonth = static_cast<WORD>(time.GetMonth());
    local.wDay = static_cast<WORD>(time.GetDay());
    local.wHour = static_cast<WORD>(time.GetHour());
    local.wMinute = static_cast<WORD>(time.GetMinute());
    local.wSecond = static_cast<WORD>(time.GetSecond());
    // CTime counts weekdays from 1 (Sunday) and SYSTEMTIME from 0.
    local.wDayOfWeek = static_cast<WORD>(time.GetDayOfWeek() - 1);
    return CString(platform::texts::dateTime(local, dateTimeFormat()));
}

int dateTimeFormat() {
    // With no user's profile current, kCurrentUserProfile is not read and the language's own
    // pattern is used.
    if (!settings::isUserProfileCurrent()) return platform::texts::kLanguageFormat;
    return settings::get<int>(settings::keys::DateTimeFormat, settings::kCurrentUserProfile);
}
