#pragma once
// The one worker thread that runs every operation, one at a time, in the
// order queued. The worker turns whatever an operation throws into one error
// text, keeps the texts for the UI, writes the run report, tells the sink the
// run has finished and deletes the operation.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "AbstractOperation.h"
#include "platform/process/Thread.h"
#include "shared/SmartHandle.h"

class OperationQueue {
public:
    OperationQueue();
    // Stops the worker when it still runs.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Takes ownership.
    void queueOperation(AbstractOperation* operation);
    void startOperationThread();
    // Shutting down: drops what is queued, aborts the running operation,
    // closes the installed UI dispatcher (so a question or report waiting for
    // the UI thread returns with the answer of a run without a user) and
    // joins the worker. Called on the UI thread before settings shut down.
    void stopOperationThread();
    // Returns once nothing runs or waits, keeping the calling UI thread's
    // dispatcher pumping so that questions of the running operation are
    // answered meanwhile.
    void waitOperationsDone();
    bool isOperationRunning();
    // Queued operations are not touched.
    void abortCurrentOperation(bool wait);
    // Aborts the given operation while it runs or waits; false once it has
    // been dropped or has ended, so a caller never reaches a deleted one.
    bool abortOperation(const AbstractOperation* operation);
    // Destroys the queued operations unrun (no onFinished), then aborts the
    // running one.
    void clearOperationQueue(bool wait);
    // The running operation's type, else the next queued one's, else 20.
    int getCurrentOperationType();
    // The oldest error text not yet taken; "" when there is none.
    CString popOperationError();
    // True while anything but the two scans (of the selection and of the
    // backup size) runs or waits.
    bool nonScanOperationPending();

private:
    static UINT threadProc(void* queue);
    void controlLoop();
    // Waits for and takes the next operation; null when there is none.
    std::unique_ptr<AbstractOperation> takeNext();
    void run(std::unique_ptr<AbstractOperation> operation);
    static CString errorText(AbstractOperation& operation);

    std::deque<std::unique_ptr<AbstractOperation>> operations;
    std::deque<CString> errors;
    std::mutex lock;
    SmartHandle<HANDLE, CloseHandle> workEvent;
    SmartHandle<HANDLE, CloseHandle> idleEvent;
    std::unique_ptr<CWinThread> thread;
    AbstractOperation* current = nullptr;
    std::atomic<bool> stopping{false};
};

// The program's one queue.
void queueOperation(AbstractOperation* operation);
void startOperationThread();
void stopOperationThread();
void waitOperationsDone();
bool isOperationRunning();
void abortCurrentOperation(bool wait);
bool abortOperation(const AbstractOperation* operation);
void clearOperationQueue(bool wait);
int getCurrentOperationType();
CString popOperationError();
bool nonScanOperationPending();
