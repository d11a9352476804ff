/*
 * Runs the timed progress on a thread of its own. Each constructor stores its target and clock,
 * then starts ThreadProc, which guards Run against structured and unknown exceptions. Run reports
 * the status once, then the elapsed milliseconds on every tick until the destructor sets stop
 * under the lock and joins; a final report resets the progress to 0.
 */
#include "FakeProgress.h"

#include <algorithm>

#include "backup/ProgressInfo.h"
#include "operations/IBackupHandlerEvents.h"
#include "platform/errors/LastError.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/Trace.h"

namespace Activity {

// Steady-clock milliseconds never go back, so the difference of two readings in Run is never
// negative.
FakeProgress::Clock FakeProgress::realClock() {
    return {[] {
                return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now().time_since_epoch())
                                                 .count());
            },
            std::chrono::milliseconds(250)};
}

FakeProgress::FakeProgress(IBackupHandlerEvents* sink, int seconds, const CString& firstText, const CString& statusText,
                           Clock clock)
    : sink(sink), duration(seconds), firstText(firstText), statusText(statusText), clock(std::move(clock)) {
    thread = std::thread(&FakeProgress::ThreadProc, this);
}

FakeProgress::FakeProgress(ProgressInfo* receiver, int seconds, const CString& statusText, Clock clock)
    : receiver(receiver), duration(seconds), statusText(statusText), clock(std::move(clock)) {
    thread = std::thread(&FakeProgress::ThreadProc, this);
}

FakeProgress::~FakeProgress() {
    {
        const std::lock_guard guard(lock);
        stop = true;
    }
    wake.notify_all();
    thread.join();
}

void FakeProgress::ThreadProc() {
    installSETranslator();
    try {
        Run();
    } catch (const CAbortedException&) {
        // The operation was cancelled: it reports that itself.
    } catch (const CSE& e) {
        try {
            reportSEHException(u"[ FakeProgress::ThreadProc ]", e);
        } catch (...) {
            // Without settings nothing can be reported.
        }
    } catch (...) {
        trace(u"[ FakeProgress::ThreadProc ] <error> catch unknown exception, GetLastError(): %s",
              getApiErrorText(GetLastError()));
    }
}

void FakeProgress::Run() {
    if (!statusText.IsEmpty()) {
        if (sink) sink->onStatus(statusText);
        if (receiver) receiver->setStatus(statusText, CString());
    }
    // A negative duration counts as 0; 30 seconds gives a total of 30000, the unit of every
    // report.
    const uint64_t total = static_cast<uint64_t>(std::max(duration, 0)) * 1000;
    uint64_t current = 0;
    if (receiver) receiver->setTotal(total);
    uint64_t last = clock.ticks();
    std::unique_lock guard(lock);
    while (!stop) {
        // Reports go out unlocked, so the destructor can set stop while a slow sink is being
        // called.
        guard.unlock();
        if (sink) sink->onProgress(firstText, current, total);
        if (receiver) receiver->setProgress(current, statusText, CString());
        guard.lock();
        // Waiting under the lock with a predicate means a stop set before the wait is seen at
        // once, and one set during it wakes the thread.
        wake.wait_for(guard, clock.tick, [this] { return stop; });
        const uint64_t now = clock.ticks();
        // The real time gone by is added, not the tick, so a late wake-up still moves the bar
        // rightly; min caps it, so 29900 plus 250 with a total of 30000 gives 30000.
        current = std::min(total, current + (now - last));
        last = now;
    }
    guard.unlock();
    if (sink) sink->onProgress(CString(), 0, total);
    if (receiver) receiver->setProgress(0, CString(), CString());
}

}  // namespace Activity
