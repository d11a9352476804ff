/*
 * Runs the Outlook monitor's shutdown, refresh and restart steps on the UI thread for callers on
 * any thread. The two synchronous steps go through runSync, which runs the functor at once on the
 * UI thread, or posts it and waits on the functor's manual-reset event. Each functor is a
 * function-local static, so all callers of one step share its object and event. Every step runs
 * inside guarded, so no exception reaches the UI loop.
 */
#include "outlook/OutlookMonitorCalls.h"

#include <memory>

#include "outlook/OutlookItemChangeMonitor.h"
#include "outlook/OutlookMonitorHost.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/process/Event.h"
#include "platform/time/Clock.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/Trace.h"

namespace {

// The longest a caller waits for a posted step, in milliseconds (one minute); after that it
// returns while the step may still be queued.
constexpr DWORD kSyncWaitMs = 60000;

// Sets the event when the posted work is gone, run or not: a dispatcher
// that closes drops its queue, and the waiter need not sit out its minute.
class ReleaseWhenGone {
public:
    explicit ReleaseWhenGone(HANDLE event) : event_(event) {}
    ~ReleaseWhenGone() { SetEvent(event_); }
    ReleaseWhenGone(const ReleaseWhenGone&) = delete;
    ReleaseWhenGone& operator=(const ReleaseWhenGone&) = delete;

private:
    const HANDLE event_;
};

void runSync(SyncOutlookMonitorFunctor& functor) {
    platform::UiDispatcher* ui = platform::uiDispatcher();
    if (!ui) return;
    if (ui->isUiThread()) {
        functor();
        return;
    }
    // The event stays set after an earlier run, so it is cleared before posting, or the wait below
    // would end at once.
    ResetEvent(functor.event());
    // Held by the posted lambda as well, so the event is also set when the lambda is destroyed
    // unrun, as a closing dispatcher does with its queue.
    auto release = std::make_shared<ReleaseWhenGone>(functor.event());
    // On a refused post the caller does not wait; leaving the function destroys `release`, which
    // sets the event anyway.
    if (!ui->post([&functor, release] { functor(); })) return;
    // Dropping this reference leaves the lambda's copy as the only one, so the event is set as
    // soon as the lambda is gone.
    release.reset();
    platform::clock().wait(functor.event(), kSyncWaitMs);
}

// Every step runs on the UI thread's loop, which an escaping exception
// would end: failures stop here.
template <class Work>
void guarded(const char16_t* step, Work&& work) {
    try {
        work();
    } catch (const _com_error& error) {
        trace(u"[ %s ] <error> Outlook failed: 0x%08X", step, error.Error());
    } catch (const std::exception& error) {
        trace(u"[ %s ] <error> %S", step, error.what());
    } catch (...) {
        trace(u"[ %s ] <error> unknown exception", step);
    }
}

SyncShutdownOutlookItemChangeMonitor& shutdownFunctor() {
    static SyncShutdownOutlookItemChangeMonitor functor;
    return functor;
}

SyncRefreshOutlookItemChangeMonitor& refreshFunctor() {
    static SyncRefreshOutlookItemChangeMonitor functor;
    return functor;
}

AsyncRestartOutlookItemChangeMonitor& restartFunctor() {
    // Never destroyed: a restart may still be queued when the program ends.
    static auto* functor = new AsyncRestartOutlookItemChangeMonitor;
    return *functor;
}

}  // namespace

SyncOutlookMonitorFunctor::SyncOutlookMonitorFunctor() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

SyncOutlookMonitorFunctor::~SyncOutlookMonitorFunctor() {
    CloseHandle(event_);
}

// The event is set even when the work threw, because guarded catches every exception first.
void SyncOutlookMonitorFunctor::operator()() {
    guarded(u"SyncOutlookMonitorFunctor", [this] { work(); });
    SetEvent(event_);
}

void SyncShutdownOutlookItemChangeMonitor::work() {
    if (OutlookMonitorHost* host = outlookMonitorHost()) host->stopOutlookMonitor();
}

void SyncRefreshOutlookItemChangeMonitor::work() {
    OutlookMonitorHost* host = outlookMonitorHost();
    if (!host) return;
    // The folders come from the current user profile's settings at the moment the step runs, not
    // when it was posted.
    host->updateOutlookMonitor(settings::get<CString>(settings::keys::OutlookFolders, settings::kCurrentUserProfile));
}

void AsyncRestartOutlookItemChangeMonitor::operator()() {
    guarded(u"AsyncRestartOutlookItemChangeMonitor", [] {
        if (OutlookMonitorHost* host = outlookMonitorHost()) host->outlookMonitor().restart();
    });
}

void ShutdownOutlookMonitorSync() {
    runSync(shutdownFunctor());
}

void RefreshOutlookMonitorSync() {
    runSync(refreshFunctor());
}

void RestartOutlookMonitorAsync() {
    platform::UiDispatcher* ui = platform::uiDispatcher();
    if (!ui) return;
    AsyncRestartOutlookItemChangeMonitor& functor = restartFunctor();
    // Captures the functor by reference; it is never destroyed, so the reference stays valid
    // however late the lambda runs.
    ui->post([&functor] { functor(); });
}
