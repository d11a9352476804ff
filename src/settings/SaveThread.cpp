// The profile save thread: writes every changed profile about a second after
// the change, until the program exits.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ProfileManager.h"
#include "shared/EasyException.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/Trace.h"
#include "xml/DOMImplementationLoader.h"

namespace settings {

namespace {

// Set by the main window; the save loop reads it in its loop condition and between polls.
std::atomic<bool> applicationExiting{false};
// Set and cleared only by save_thread_proc.
std::atomic<bool> saveThreadRunning{false};

}  // namespace

void setApplicationExitFlag(bool exiting) {
    applicationExiting = exiting;
}

bool applicationExitFlag() {
    return applicationExiting.load();
}

bool isSaveThreadRunning() {
    return saveThreadRunning.load();
}

}  // namespace settings

namespace settings::details {

namespace {

// Guards `timing`, which tests may change while the save thread copies it.
std::mutex timingMutex;
SaveTiming timing;

}  // namespace

void ProfileManager::setSaveTiming(const SaveTiming& newTiming) {
    std::lock_guard lock(timingMutex);
    timing = newTiming;
}

SaveTiming ProfileManager::saveTiming() {
    std::lock_guard lock(timingMutex);
    return timing;
}

bool ProfileManager::stopRequested() const {
    // Unlike the loop condition, this also ends the loop once the XML layer has closed.
    return applicationExitFlag() || xml::isClosed() || stopping_.load();
}

void ProfileManager::save_loop() {
    while (!applicationExitFlag() && !stopping_.load()) {
        try {
            // Copied once per cycle, so a new timing takes effect from the next cycle.
            const SaveTiming cycle = saveTiming();
            // With the defaults, 50 polls of 10 ms give about half a second of waiting, and 250 ms
            // of settling follow when something changed.
            for (int i = 0; i < cycle.polls && !stopRequested(); ++i) std::this_thread::sleep_for(cycle.poll);
            if (stopRequested()) return;
            // Names are collected under the lock and saved after it is released. save takes the
            // lock again for each profile, so other threads are not held off for the whole batch.
            std::vector<CString> modified;
            {
                Lock lock(*this);
                for (const auto& [name, profile] : profiles_) {
                    if (stopRequested()) break;
                    if (profile->isModified()) modified.push_back(name);
                }
            }
            if (stopRequested()) return;
            if (modified.empty()) continue;
            // Changes that come in a burst are written once.
            std::this_thread::sleep_for(cycle.settle);
            for (const CString& name : modified) {
                trace(u"[ ProfileManager::save_loop ] <trace> save profile for user: %s ", name);
                save(name);
            }
        } catch (const CSE& e) {
            reportSEHException(u"[ProfileManager::save_loop]", e);
        } catch (const CEasyException& e) {
            trace(u"[ ProfileManager::save_loop ] <error> error: %s ", e.GetText(false));
        } catch (...) {
            // The next cycle tries the names not yet saved again.
        }
    }
}

UINT ProfileManager::save_thread_proc(void*) {
    // The counter goes down on every exit, since every exception from the loop is caught here.
    ++xml::profileSaveThreads();
    saveThreadRunning = true;
    installSETranslator();
    try {
        // The shared pointer keeps the manager alive for the whole loop, even if the settings
        // release it meanwhile.
        if (const std::shared_ptr<ProfileManager> manager = instance()) manager->save_loop();
    } catch (...) {
    }
    saveThreadRunning = false;
    --xml::profileSaveThreads();
    return 0;
}

}  // namespace settings::details
