/*
 * Runs queued operations one at a time on a single worker thread and lets other threads wait for,
 * abort, clear and inspect them. The deque owns each operation until takeNext moves it out and
 * marks it current. run then executes it, turns any exception into one stored text, writes the
 * report, notifies the sink, and deletes it while clearing current under the lock. The auto-reset
 * workEvent wakes the worker for new work or for shutdown. The manual-reset idleEvent is reset
 * when an operation is taken and set after each one ends; waitOperationsDone watches it. The free
 * functions forward to one queue made on first use.
 */
#include "OperationQueue.h"

#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "OperationHooks.h"
#include "OperationType.h"
#include "backup/DamagedIndexError.h"
#include "platform/com/ComError.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/process/Event.h"
#include "shared/BackupErrors.h"
#include "shared/BeginThread.h"
#include "shared/EasyException.h"
#include "shared/SEException.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace {

// While only queued work waits, and between looks at the idle event while
// pumping, the UI thread waits in these slices.
constexpr DWORD kBusyWaitMs = 500;
constexpr DWORD kPumpSliceMs = 50;
constexpr DWORD kQueuedWaitMs = 100;

CString systemErrorText(const CString& detail) {
    return FormatString(CLangDictionary::Translate(u"ErrSystem"), detail);
}

}  // namespace

// workEvent resets itself, so each wait consumes one signal; idleEvent stays set until the next
// operation is taken.
OperationQueue::OperationQueue()
    : workEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)), idleEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

OperationQueue::~OperationQueue() {
    stopOperationThread();
}

void OperationQueue::queueOperation(AbstractOperation* operation) {
    std::lock_guard guard(lock);
    operations.emplace_back(operation);
    // Several posts may merge into one signal; takeNext copes with that by checking the deque
    // before it waits.
    SetEvent(workEvent);
}

void OperationQueue::startOperationThread() {
    // Cleared before the thread starts, so a queue that was stopped can run again.
    stopping.store(false);
    thread = beginThread(&OperationQueue::threadProc, this);
}

void OperationQueue::stopOperationThread() {
    if (!thread) return;
    stopping.store(true);
    // Queued work is dropped first, so once the current run ends the worker finds nothing and sees
    // stopping.
    clearOperationQueue(false);
    // A running operation waiting on the UI thread would otherwise keep the worker from ending
    // while this thread waits for it below.
    if (platform::UiDispatcher* dispatcher = platform::uiDispatcher()) dispatcher->close();
    // Wakes a worker blocked in takeNext so that it sees stopping and returns.
    SetEvent(workEvent);
    thread.reset();
}

UINT OperationQueue::threadProc(void* queue) {
    // Operations that reach mail stores call COM on this thread.
    const HRESULT com = OleInitialize(nullptr);
    // Installed on the worker itself, so structured exceptions raised inside operations can reach
    // errorText's CSE handler.
    installSETranslator();
    static_cast<OperationQueue*>(queue)->controlLoop();
    // Uninitialized only after a successful initialization, keeping the two calls paired.
    if (SUCCEEDED(com)) OleUninitialize();
    return 0;
}

void OperationQueue::controlLoop() {
    // stopping is checked only between operations; a running one ends or aborts first.
    while (!stopping.load())
        if (std::unique_ptr<AbstractOperation> operation = takeNext()) run(std::move(operation));
}

std::unique_ptr<AbstractOperation> OperationQueue::takeNext() {
    bool empty;
    {
        std::lock_guard guard(lock);
        empty = operations.empty();
    }
    // The event may have been set for an operation that is gone already.
    if (empty && WaitForSingleObject(workEvent, INFINITE) != WAIT_OBJECT_0) return nullptr;
    std::lock_guard guard(lock);
    // Checked again under the lock, because the queue may have been cleared or a stop requested
    // during the wait.
    if (operations.empty() || stopping.load()) return nullptr;
    std::unique_ptr<AbstractOperation> operation = std::move(operations.front());
    operations.pop_front();
    // current is set and idleEvent is reset under the same lock as the pop, so a waiter never sees
    // the worker idle with an empty queue in the middle of the handoff.
    current = operation.get();
    ResetEvent(idleEvent);
    return operation;
}

CString OperationQueue::errorText(AbstractOperation& operation) {
    try {
        // An empty text means success; each handler below maps one family of exceptions to the
        // text kept for the UI and the report.
        operation.execute();
        return {};
    } catch (const BackupError& error) {
        return error.text;
    } catch (const CAbortedException&) {
        // A size scan is stopped whenever the selection changes; that is no error.
        return operation.getOperationType() == OperationBackupSizeScan ? CString()
                                                                       : CLangDictionary::Translate(u"ErrAborted");
    } catch (const _com_error& error) {
        const _bstr_t description = error.Description();
        // The COM description is preferred; an empty one falls back to the HRESULT's message.
        return systemErrorText(description.length()
                                   ? CString(description.GetBSTR(), static_cast<int>(description.length()))
                                   : CString(error.ErrorMessage()));
    } catch (const CEasyException& error) {
        return error.GetText(true);
    } catch (const Index::DamagedIndexError& error) {
        // Its text says what is wrong in the user's words already.
        return CString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        return systemErrorText(CString::fromUtf8(error.what()));
    } catch (const CSE& error) {
        return systemErrorText(
            FormatString(u"[ OperationQueue::controlLoop ] SEH exception is catched. ::GetLastError is: 0x%x,%s",
                         GetLastError(), error.GetReport()));
    } catch (...) {
        return u"An unknown error occured";
    }
}

void OperationQueue::run(std::unique_ptr<AbstractOperation> operation) {
    OperationRunHooks* hooks = operationRunHooks();
    // Done before every run, scans included.
    if (hooks) hooks->dropCachedStorageInfo();
    if (hooks && operation->report) hooks->markReportStart(*operation);
    // Never throws, since errorText catches everything.
    const CString error = errorText(*operation);
    if (!error.IsEmpty()) {
        std::lock_guard guard(lock);
        errors.push_back(error);
    }
    if (hooks && operation->report) {
        try {
            // Gets the same text as the one kept for the UI, which is empty on success.
            hooks->writeReport(*operation, error);
        } catch (...) {
            trace(u"[ OperationQueue::controlLoop ] <warning> the run report could not be written");
        }
    }
    try {
        // The sink may read the result here, while the operation still exists.
        operation->notifyFinished();
    } catch (...) {
        trace(u"[ OperationQueue::controlLoop ] <error> the sink failed at the end of a run");
    }
    {
        std::lock_guard guard(lock);
        // Deleted under the same lock that abortOperation holds while comparing pointers, so that
        // call never reaches a deleted operation.
        operation.reset();
        current = nullptr;
    }
    // Set after current is cleared, so a waiter woken by it sees the worker idle unless more work
    // is queued.
    SetEvent(idleEvent);
}

void OperationQueue::waitOperationsDone() {
    while (true) {
        bool running;
        bool queued;
        {
            std::lock_guard guard(lock);
            running = current != nullptr;
            queued = !operations.empty();
        }
        if (!running && !queued) return;
        platform::UiDispatcher* dispatcher = platform::uiDispatcher();
        // Only the installed dispatcher's UI thread pumps; any other thread simply blocks.
        const bool pump = dispatcher && dispatcher->isUiThread();
        if (running) {
            // The worker goes idle after every operation; more may be queued,
            // so look again rather than return.
            if (WaitForSingleObject(idleEvent, pump ? 0 : kBusyWaitMs) == WAIT_OBJECT_0) continue;
            // On the UI thread the event is only polled and the time goes to pumping, so a runSync
            // from the worker can run; 50 ms limits how late the end is noticed.
            if (pump) dispatcher->pumpFor(kPumpSliceMs);
        } else if (pump) {
            dispatcher->pumpFor(kQueuedWaitMs);
        } else {
            // Work is queued but not yet taken: look again after 100 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(kQueuedWaitMs));
        }
    }
}

bool OperationQueue::isOperationRunning() {
    std::lock_guard guard(lock);
    return current != nullptr || !operations.empty();
}

void OperationQueue::abortCurrentOperation(bool wait) {
    {
        std::lock_guard guard(lock);
        if (!current) return;
        // Called under the lock, so the worker cannot delete the operation meanwhile.
        current->abort();
    }
    // Waits for queued operations too, not only the aborted one.
    if (wait) waitOperationsDone();
}

bool OperationQueue::abortOperation(const AbstractOperation* operation) {
    if (!operation) return false;
    std::lock_guard guard(lock);
    if (current == operation) {
        current->abort();
        return true;
    }
    // A queued match is aborted where it stands and stays in the queue.
    for (const std::unique_ptr<AbstractOperation>& queued : operations)
        if (queued.get() == operation) {
            queued->abort();
            return true;
        }
    return false;
}

void OperationQueue::clearOperationQueue(bool wait) {
    std::deque<std::unique_ptr<AbstractOperation>> dropped;
    {
        std::lock_guard guard(lock);
        // Swapped out under the lock and destroyed after it, so the operations' destructors run
        // without the lock held.
        dropped.swap(operations);
    }
    dropped.clear();
    // The queue is emptied before the abort, so the worker cannot start a queued entry once the
    // current one ends.
    abortCurrentOperation(wait);
}

int OperationQueue::getCurrentOperationType() {
    std::lock_guard guard(lock);
    if (current) return current->getOperationType();
    // Between two operations the next one's type is given, so a caller sees no gap.
    if (!operations.empty()) return operations.front()->getOperationType();
    return OperationNone;
}

CString OperationQueue::popOperationError() {
    std::lock_guard guard(lock);
    if (errors.empty()) return {};
    CString text = errors.front();
    errors.pop_front();
    return text;
}

bool OperationQueue::nonScanOperationPending() {
    const auto isScan = [](AbstractOperation& operation) {
        const int type = operation.getOperationType();
        return type == OperationScan || type == OperationBackupSizeScan;
    };
    std::lock_guard guard(lock);
    if (current && !isScan(*current)) return true;
    for (const std::unique_ptr<AbstractOperation>& operation : operations)
        if (!isScan(*operation)) return true;
    return false;
}

namespace {
// Made on first use, after the handle table it depends on.
OperationQueue& theQueue() {
    // A function-local static, built on the first call and destroyed at program exit, when its
    // destructor stops a worker that still runs.
    static OperationQueue queue;
    return queue;
}
}  // namespace

void queueOperation(AbstractOperation* operation) {
    theQueue().queueOperation(operation);
}
void startOperationThread() {
    theQueue().startOperationThread();
}
void stopOperationThread() {
    theQueue().stopOperationThread();
}
void waitOperationsDone() {
    theQueue().waitOperationsDone();
}
bool isOperationRunning() {
    return theQueue().isOperationRunning();
}
void abortCurrentOperation(bool wait) {
    theQueue().abortCurrentOperation(wait);
}
bool abortOperation(const AbstractOperation* operation) {
    return theQueue().abortOperation(operation);
}
void clearOperationQueue(bool wait) {
    theQueue().clearOperationQueue(wait);
}
int getCurrentOperationType() {
    return theQueue().getCurrentOperationType();
}
CString popOperationError() {
    return theQueue().popOperationError();
}
bool nonScanOperationPending() {
    return theQueue().nonScanOperationPending();
}
