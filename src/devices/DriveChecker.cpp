#include "DriveChecker.h"

#include <exception>
#include <mutex>

#include "DeviceFactory.h"
#include "operations/OperationQueue.h"
#include "platform/errors/LastError.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/ApiErrorText.h"
#include "shared/Assertion.h"
#include "shared/BackupErrors.h"
#include "shared/BeginThread.h"
#include "shared/EasyException.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/Trace.h"

CDriveChecker* CDriveChecker::ms_pSingleton = nullptr;

namespace {
// Start and Stop come from the UI thread; the lock keeps a second caller
// (a shut-down notification) from seeing half a change.
std::mutex singletonMutex;
}  // namespace

CDriveChecker::CDriveChecker(DWORD intervalMs) : interval(intervalMs) {}

CDriveChecker::~CDriveChecker() = default;

CWinThread* CDriveChecker::Start(DWORD intervalMs) {
    std::lock_guard lock(singletonMutex);
    if (ms_pSingleton) return ms_pSingleton->thread.get();
    auto* checker = new CDriveChecker(intervalMs);
    checker->thread = beginThread(&CDriveChecker::ThreadEntry, checker);
    if (!checker->thread) {
        delete checker;
        return nullptr;
    }
    ms_pSingleton = checker;
    return checker->thread.get();
}

void CDriveChecker::Stop(bool noWait) {
    std::lock_guard lock(singletonMutex);
    CDriveChecker* checker = ms_pSingleton;
    if (!checker) return;
    checker->stop.store(true);
    checker->wakeUp.Set();
    if (noWait) return;
    // The checker goes only once its thread has ended, which the thread's
    // own object then joins at once.
    if (WaitForSingleObject(checker->thread->m_hThread, kStopWaitMs) != WAIT_OBJECT_0) return;
    ms_pSingleton = nullptr;
    delete checker;
}

CDriveChecker* CDriveChecker::GetInstance() {
    BRIMVEL_ASSERT(0 != ms_pSingleton);
    return ms_pSingleton;
}

UINT CDriveChecker::ThreadEntry(void* param) {
    installSETranslator();
    try {
        static_cast<CDriveChecker*>(param)->Run();
    } catch (const CSE& e) {
        try {
            reportSEHException(u"[ CDriveChecker::ThreadEntry ]", e);
        } catch (const std::exception&) {
            // Without settings nothing can be reported.
        }
    } catch (...) {
        trace(u"[ CDriveChecker::ThreadEntry ] <error> catch unknown exception, GetLastError(): %s",
              getApiErrorText(GetLastError()));
    }
    return 0;
}

void CDriveChecker::Run() {
    while (!stop.load()) {
        const auto type = settings::get<settings::backup_target_type>(settings::keys::BackupTargetType,
                                                                      settings::kCurrentUserProfile);
        if (type != settings::TARGET_DRIVE && !isOperationRunning()) {
            // A target whose device cannot be built or asked is not there;
            // the poller goes on, so the flag follows it when it comes.
            try {
                present.store(IsTargetDevicePresent());
            } catch (const CEasyException&) {
                present.store(false);
            } catch (const BackupError&) {
                present.store(false);
            }
        }
        wakeUp.Wait(interval);
    }
}
