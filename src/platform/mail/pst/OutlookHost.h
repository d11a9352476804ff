#pragma once
// The emulated Outlook: no OUTLOOK.EXE exists here, so this object is what
// "Outlook is running" and "Outlook holds this PST" mean. One per process.
//
// Outlook runs when a user started it (the DWORD "Running" under HKCU
// "Software\BrimvelPlatform\Outlook", which other processes see as well, and
// which is watched through the registry's change notification) or while the
// object-model facade has an application object (attachAutomation until
// detachAutomation). While it runs it holds every PST of the default
// profile the way Outlook does: open for reading and writing, sharing read
// and write, with an exclusive lock on the first 512 bytes, so an open that
// denies writers fails with ERROR_SHARING_VIOLATION and a whole-file lock with
// ERROR_LOCK_VIOLATION. A PST removed from the profile stays held for the
// disconnect delay ("PSTDisconnectDelay" seconds under HKCU
// "Software\Microsoft\Office\<n>.0\Outlook\PST", n from the registered
// "Outlook.Application\CurVer"), timed on platform::clock(); quitting, a
// shared MAPI logoff and shutdown let go at once.
//
// Nothing exists unless configured: asking a plain system creates no key and
// no file. The host holds only files it opened itself.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/registry/Registry.h"
#include "platform/text/CString.h"

namespace platform {
class Clock;
}

namespace platform::pst {

class OutlookHost {
public:
    static constexpr const char16_t* kStateKey = u"Software\\BrimvelPlatform\\Outlook";
    static constexpr const char16_t* kRunningValue = u"Running";

    static OutlookHost& instance();

    // What IsOutlookRunning asks.
    bool isRunning();
    // While the object-model facade has an application object.
    void attachAutomation();
    void detachAutomation();
    // Looks at the running state and the profile again and takes or lets go
    // of files accordingly. Changes made through the registry reach the host
    // by themselves (on the registry's notification thread); callers that
    // change them call this to have the host follow before they go on.
    void refresh();
    // A shared MAPI session logged off: PSTs waiting for their disconnect
    // delay are let go at once.
    void sharedLogoff();
    // Lets every file go, cancels the timers and stops watching; the host
    // starts over at the next call. Called explicitly (tests, program exit),
    // never left to static destruction.
    void shutdown();

    // How many watched registry changes the host has followed; waits (at most
    // `ms`) until it has followed more than `seen`, for callers that changed
    // the state from another process.
    uint64_t followedChanges();
    bool waitForChange(uint64_t seen, unsigned ms);

    // The delay used when the registry gives none.
    void setDefaultDisconnectDelay(DWORD seconds);
    size_t heldFiles();
    // How often Outlook went from not running to running.
    unsigned starts();

private:
    struct Held {
        HANDLE file;
        // The scheduled release while the file waits for its disconnect
        // delay, else nothing.
        std::optional<uint64_t> release;
        Clock* clock;
    };

    OutlookHost() = default;
    bool userStarted() const;
    void refreshLocked();
    void releaseLocked(const CString& path);
    void releaseAllLocked();
    void cancelRelease(Held& held);
    void watchLocked();
    void armWatchLocked();
    void stateChanged(uint64_t generation);
    DWORD disconnectDelay() const;

    std::recursive_mutex mutex_;
    std::map<CString, Held> held_;
    std::atomic<unsigned> automation_{0};
    bool running_ = false;
    unsigned starts_ = 0;
    DWORD defaultDelay_ = 60;
    HKEY watched_ = nullptr;
    // Notifications of an earlier watch (before a shutdown) are ignored.
    uint64_t generation_ = 0;
    std::mutex followedMutex_;
    std::condition_variable followedChanged_;
    uint64_t followed_ = 0;
};

}  // namespace platform::pst
