/*
 * Drives OperationQueue from the test thread, a worker thread and a headless UI dispatcher.
 * Operations are heap-allocated TestOperations passed to queueOperation, after which the queue
 * owns them: clearing deletes them, as the destroyed counters show. The worker runs between
 * startOperationThread and stopOperationThread. Without it everything stays queued, so the type,
 * running and abort queries can be checked on a still queue. Each run operation reaches its sink
 * once through onFinished, and failures leave texts that popOperationError returns oldest first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "OperationTestSupport.h"
#include "operations/DispatchingEventSink.h"
#include "operations/OperationQueue.h"
#include "platform/com/ComError.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/SEException.h"
#include "support/HeadlessDispatcher.h"
#include "support/ScriptedMessageBoxService.h"

namespace {

using optest::RecordingSink;
using optest::TestOperation;
using namespace std::chrono_literals;

// Every abort of an operation of type 9 or 1 leaves this text in the queue, either as the whole
// error or as the start of it.
const char16_t* const kAborted = u"The operation was cancelled.";

// Counts dropCachedStorageInfo calls, which happen once per operation run: the first test expects
// as many drops as cases, including the ones that throw.
class CountingHooks : public OperationRunHooks {
public:
    void dropCachedStorageInfo() override { ++drops; }
    void markReportStart(AbstractOperation&) override {}
    void writeReport(AbstractOperation&, const CString&) override {}
    void addReportError(AbstractOperation&, const CString&) override {}
    void addReportNote(AbstractOperation&, const CString&) override {}
    std::atomic<int> drops{0};
};

// Spins until the operation is aborted, at most 10 s.
void runUntilAborted(TestOperation& operation) {
    // A bound of 1000 rounds of 10 ms, about 10 s. checkAborted is expected to throw once the
    // queue aborts the operation, which ends the loop early.
    for (int i = 0; i < 1000; ++i) {
        operation.checkAborted();
        std::this_thread::sleep_for(10ms);
    }
}

// One row per kind of failure: what the operation throws, the type it reports, and the error text
// expected from the queue.
struct Thrown {
    const char* name;
    std::function<void()> raise;
    int type;
    // Compared only as a prefix, because the structured exception's text ends with a GetLastError
    // value that can vary.
    CString error;  // "" for none; a prefix for the structured exception
};

TEST(OperationQueueConcurrency, EachThrownKindGivesItsTextOldestFirst) {
    // Type 14 differs from type 9 only in that an abort leaves no error text. So "aborted" yields
    // kAborted, while "aborted size scan" yields nothing.
    const Thrown cases[] = {
        {"success", [] {}, 9, u""},
        {"backup error", [] { throw BackupError(u"final text", 7); }, 9, u"final text"},
        {"media error", [] { throw CriticalMediaError(u"medium gone"); }, 9, u"medium gone"},
        {"aborted", [] { throw CAbortedException(); }, 9, kAborted},
        {"aborted size scan", [] { throw CAbortedException(); }, 14, u""},
        // The worker set up a single-threaded apartment: asking for one again is counted.
        {"worker apartment",
         [] {
             // COM returns S_FALSE when the calling thread is already in a single-threaded
             // apartment. Both S_OK and S_FALSE count as SUCCEEDED and each needs its own
             // CoUninitialize, so the call is undone before the result is reported.
             const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
             if (SUCCEEDED(hr)) CoUninitialize();
             throw BackupError(hr == S_FALSE ? u"in the apartment" : u"no apartment", 1);
         },
         9, u"in the apartment"},
        {"COM error with a description", [] { throw _com_error(E_FAIL, u"The store is in use"); }, 9,
         u"A system error occurred: The store is in use"},
        {"COM error without one", [] { _com_issue_error(REGDB_E_CLASSNOTREG); }, 9,
         u"A system error occurred: Class not registered"},
        {"easy exception", [] { throw CEasyException(u"ErrSystem", u"details", true); }, 9,
         u"A system error occurred: details"},
        {"standard exception", [] { throw std::runtime_error("bad state"); }, 9, u"A system error occurred: bad state"},
        {"structured exception", [] { throw CSE(EXCEPTION_RECORD{}, CONTEXT{}); }, 9,
         u"A system error occurred: [ OperationQueue::controlLoop ] SEH exception is catched. ::GetLastError is: "
         u"0x"},
        {"anything else", [] { throw 42; }, 9, u"An unknown error occured"},
    };
    CountingHooks hooks;
    // Installs the counting hooks for the whole test and removes them on return, after the queue
    // has stopped.
    optest::ScopedRunHooks installedHooks(hooks);
    RecordingSink sink;
    OperationQueue queue;
    // All operations are queued before the worker starts, so they run in array order, and the
    // errors are popped in that same order below.
    for (const Thrown& c : cases) {
        // The lambda captures c by reference. This only works because the cases array outlives
        // every run, which waitOperationsDone guarantees before the scope ends.
        auto* operation = new TestOperation([&c](TestOperation&) { c.raise(); }, c.type);
        operation->sink = &sink;
        queue.queueOperation(operation);
    }
    queue.startOperationThread();
    queue.waitOperationsDone();
    for (const Thrown& c : cases) {
        // Cases with no expected text leave nothing in the error list, so skipping them keeps the
        // remaining pops aligned with the array.
        if (c.error.IsEmpty()) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(queue.popOperationError().Left(c.error.GetLength()), c.error);
    }
    // Once every error has been popped, an empty string is returned.
    EXPECT_EQ(queue.popOperationError(), u"");
    EXPECT_EQ(sink.events().size(), std::size(cases));
    EXPECT_EQ(hooks.drops.load(), static_cast<int>(std::size(cases)));
    // 20 is the type reported when nothing is queued or running, as the next test also shows on a
    // fresh queue.
    EXPECT_EQ(queue.getCurrentOperationType(), 20);
    EXPECT_FALSE(queue.isOperationRunning());
    queue.stopOperationThread();
}

TEST(OperationQueueConcurrency, TypeOfTheQueuedOperationAndClearWithoutFinishing) {
    OperationQueue queue;  // no worker: everything stays queued
    EXPECT_EQ(queue.getCurrentOperationType(), 20);
    std::atomic<int> destroyed{0};
    RecordingSink sink;
    for (int type : {12, 9}) {
        auto* operation = new TestOperation({}, type);
        operation->destroyed = &destroyed;
        operation->sink = &sink;
        queue.queueOperation(operation);
    }
    // With no worker the first queued operation is reported, and isOperationRunning is true merely
    // because something is queued.
    EXPECT_EQ(queue.getCurrentOperationType(), 12);
    EXPECT_TRUE(queue.isOperationRunning());
    // Nothing runs, so waiting for the abort returns at once.
    queue.abortCurrentOperation(true);
    // Deletes both operations without calling onFinished, which is why the sink stays empty while
    // the destroyed count reaches 2.
    queue.clearOperationQueue(true);
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_TRUE(sink.events().empty());
    EXPECT_EQ(queue.getCurrentOperationType(), 20);
}

TEST(OperationQueueConcurrency, AbortingOneOperationFindsItOnlyWhileTheQueueHoldsIt) {
    OperationQueue queue;  // no worker: everything stays queued
    auto* first = new TestOperation({}, 9);
    auto* second = new TestOperation({}, 9);
    queue.queueOperation(first);
    queue.queueOperation(second);
    // A null pointer matches nothing in the queue.
    EXPECT_FALSE(queue.abortOperation(nullptr));
    // Aborts only the matching queued operation and leaves first untouched.
    EXPECT_TRUE(queue.abortOperation(second));
    EXPECT_TRUE(second->isAborted());
    EXPECT_FALSE(first->isAborted());
    // Only the address is kept, because clearing deletes the operation.
    const AbstractOperation* dropped = first;
    queue.clearOperationQueue(true);
    // Only the address is compared: the operation itself is gone.
    EXPECT_FALSE(queue.abortOperation(dropped));
}

TEST(OperationQueueConcurrency, ClearWhileRunningAbortsTheCurrentAndDropsTheRest) {
    OperationQueue queue;
    RecordingSink sink;
    std::atomic<int> destroyed{0};
    std::promise<void> started;
    // Signals once it is inside execute and then spins, so clearing is sure to meet a running
    // operation of type 1.
    auto* running = new TestOperation(
        [&](TestOperation& self) {
            started.set_value();
            runUntilAborted(self);
        },
        1);
    running->sink = &sink;
    running->destroyed = &destroyed;
    queue.queueOperation(running);
    for (int i = 0; i < 2; ++i) {
        auto* waiting = new TestOperation({}, 9);
        waiting->sink = &sink;
        waiting->destroyed = &destroyed;
        queue.queueOperation(waiting);
    }
    queue.startOperationThread();
    // Waits until the worker is inside the operation, which makes 1 the current type instead of
    // the queued 9s.
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(queue.getCurrentOperationType(), 1);
    // Aborts the running operation and waits for it to end. Only that operation reports "finished
    // 1"; the two waiting ones are deleted unrun, and all three are counted as destroyed.
    queue.clearOperationQueue(true);
    EXPECT_EQ(destroyed.load(), 3);
    EXPECT_EQ(sink.events(), std::vector<std::string>{"finished 1"});
    EXPECT_EQ(queue.popOperationError(), kAborted);
    queue.stopOperationThread();
}

TEST(OperationQueueConcurrency, TheProgramQueueRunsThroughTheFreeFunctions) {
    // The same calls made on the program-wide queue instead of a local object.
    startOperationThread();
    queueOperation(new TestOperation([](TestOperation&) { throw BackupError(u"failed"); }));
    waitOperationsDone();
    EXPECT_FALSE(isOperationRunning());
    EXPECT_EQ(getCurrentOperationType(), 20);
    EXPECT_EQ(popOperationError(), u"failed");
    // Called once the queue is idle and empty; they must simply return before the thread is
    // stopped.
    clearOperationQueue(false);
    abortCurrentOperation(false);
    stopOperationThread();
}

// Records on the UI thread what the window would show.
class Receiver : public OperationEventReceiver {
public:
    void progressChanged(const CString&, ULONGLONG, ULONGLONG) override {}
    void statusChanged(const CString&) override {}
    void operationFinished(int type, const std::any&) override { finishedType = type; }
    std::atomic<int> finishedType{-1};
};

// Members are built in declaration order, so the dispatcher and box service are installed before
// sink and queue use them. They are destroyed in reverse order, so the queue goes first.
class QueueWithUiConcurrency : public ::testing::Test {
protected:
    testsupport::HeadlessDispatcher ui;
    testsupport::ScopedUiDispatcher installedUi{ui};
    testsupport::ScriptedMessageBoxService boxes;
    optest::ScopedBoxService installedBoxes{boxes};
    Receiver receiver;
    DispatchingEventSink sink{ui, receiver};
    OperationQueue queue;
};

TEST_F(QueueWithUiConcurrency, WaitingOnTheUiThreadAnswersTheQuestionThroughThePump) {
    // The scripted service will answer the single box with its first button, which askYesNo turns
    // into 1.
    boxes.answer(MSG_RESULT_FIRST);
    std::atomic<int> answer{-1};
    std::atomic<bool> finishedBeforeWaitReturned{false};
    queue.startOperationThread();
    std::promise<void> waited;
    // Queues and waits on the UI thread itself. The question is posted back to that same thread,
    // so waitOperationsDone must pump posted work or it would never return.
    ui.post([&] {
        auto* operation = new TestOperation(
            [&](TestOperation& self) { answer = self.askYesNo(u"Go on with %s?", u"x", false, false); }, 0);
        operation->sink = &sink;
        queue.queueOperation(operation);
        queue.waitOperationsDone();
        // Checked on the UI thread right after the wait, so it proves that the run and its answer
        // finished before waitOperationsDone returned.
        finishedBeforeWaitReturned = !queue.isOperationRunning() && answer.load() == 1;
        waited.set_value();
    });
    ASSERT_EQ(waited.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(finishedBeforeWaitReturned.load());
    EXPECT_EQ(boxes.shown().size(), 1u);
    queue.stopOperationThread();
}

TEST_F(QueueWithUiConcurrency, ShutdownWhileTheWorkerWaitsInAQuestionDoesNotHang) {
    std::promise<void> asking;
    std::atomic<int> answer{-1};
    // After the question comes checkAborted, which throws because stopOperationThread has aborted
    // the run, leaving kAborted as the error.
    auto* operation = new TestOperation(
        [&](TestOperation& self) {
            asking.set_value();
            answer = self.askRetrySkipAbort(u"Cannot read a file.");
            self.checkAborted();
        },
        0);
    operation->sink = &sink;
    std::promise<void> stopped;
    // The UI thread starts the worker and is then busy shutting down, so it
    // never shows the question.
    ui.post([&] {
        queue.queueOperation(operation);
        queue.startOperationThread();
        // The UI thread blocks here and then stops the worker without returning to its loop, so
        // the posted question is never pumped. The stop must still get the worker an answer.
        asking.get_future().wait_for(10s);
        queue.stopOperationThread();
        stopped.set_value();
    });
    ASSERT_EQ(stopped.get_future().wait_for(10s), std::future_status::ready);
    // MSG_RESULT_SECOND is reached with no box shown, because the question is dropped during
    // shutdown.
    EXPECT_EQ(answer.load(), MSG_RESULT_SECOND);  // Skip: the answer without a user
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(queue.popOperationError(), kAborted);
    // By this point the dispatcher refuses new posts, so post returns false.
    EXPECT_FALSE(ui.post([] {}));
}

}  // namespace
