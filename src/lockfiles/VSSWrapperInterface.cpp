/*
 * Keeps the single process-wide snapshot wrapper, made on first use with the edition the system
 * version picks, and every entry point takes the recursive guard. Two flags order the release of
 * snapshots: a reset releases at once when a shadow path was asked since the previous reset, else
 * it marks a release as pending, and the next GetShadowFilePath performs it before making new
 * snapshots.
 */
#include "VSSWrapperInterface.h"

#include <mutex>

#include "VSSVolume.h"
#include "VSSVolume2003.h"
#include "VSSWrapper.h"
#include "platform/process/OsProfile.h"
#include "shared/WindowsVersion.h"

namespace VSSWrapperInterface {
namespace {

// Sources of several store workers may ask for shadow copies at once.
std::recursive_mutex guard;
LockFiles::VSSWrapperBase* wrapper = nullptr;
bool cleanupPending = false;
bool usedSinceReset = false;

template <class Volume>
void createWrapperOf() {
    // The first wrapper made stays, so the edition is fixed by whichever call came first.
    if (wrapper) return;
    auto* made = new LockFiles::VSSWrapper<Volume>();
    made->LoadVSS();
    wrapper = made;
}

// Runs with the guard held and calls CreateWrapper, which locks it again; the mutex is recursive
// for this.
LockFiles::VSSWrapperBase* loadedWrapper() {
    if (!wrapper) {
        if (IsWin2003OrLater())
            CreateWrapper2003();
        else
            CreateWrapper();
    }
    return wrapper;
}

// Needs a wrapper; orphans are deleted even when the wrapper is unavailable.
void releaseEverything() {
    if (wrapper->IsAvailable()) wrapper->CleanUpVolumes();
    wrapper->DeleteOrphanSnapshots();
}

}  // namespace

bool IsWin2003OrLater() {
    OSVERSIONINFOEXW info;
    info.dwOSVersionInfoSize = kOsVersionInfoExSize;
    // Falls back to the smaller structure size when the extended one is rejected.
    if (!GetVersionExW(&info)) {
        info = OSVERSIONINFOEXW{};
        info.dwOSVersionInfoSize = kOsVersionInfoSize;
        if (!GetVersionExW(&info)) return false;
    }
    // NT 5.2 is the Server 2003 line; later systems are left to isVistaOrLater.
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 && info.dwMinorVersion == 2) return true;
    return isVistaOrLater();
}

void CreateWrapper() {
    const std::lock_guard lock(guard);
    createWrapperOf<LockFiles::VSSVolume>();
}

void CreateWrapper2003() {
    const std::lock_guard lock(guard);
    createWrapperOf<LockFiles::VSSVolume2003>();
}

bool IsAvailable() {
    const std::lock_guard lock(guard);
    return loadedWrapper()->IsAvailable();
}

CString GetShadowFilePath(const CString& path) {
    const std::lock_guard lock(guard);
    LockFiles::VSSWrapperBase* current = loadedWrapper();
    if (cleanupPending) {
        releaseEverything();
        cleanupPending = false;
    }
    usedSinceReset = true;
    return current->GetShadowFilePath(path);
}

void ResetForBackup() {
    const std::lock_guard lock(guard);
    // With no shadow path asked since the last reset, the release waits for the next one.
    if (usedSinceReset && wrapper) {
        releaseEverything();
        cleanupPending = false;
    } else {
        cleanupPending = true;
    }
    usedSinceReset = false;
}

void CleanUp() {
    const std::lock_guard lock(guard);
    if (wrapper && wrapper->IsAvailable()) wrapper->CleanUpVolumes();
}

}  // namespace VSSWrapperInterface
