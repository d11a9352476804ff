// The progress dialog over the real operation queue: the bar's position for
// the overall progress, the events passed on to a chained sink, the error
// shown once and the dialog's result, a question asked once, and Cancel and
// the exit poll aborting the dialog's own operation only and returning after
// its end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "application/ModalRun.h"
#include "application/dialogs/ProgressDialog.h"
#include "application/program/PrivateMessages.h"
#include "operations/AbstractOperation.h"
#include "operations/Functor.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/Settings.h"
#include "shared/BackupErrors.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::press;
using apptest::runModal;
using dialogs::CProgressDialog;
using namespace std::chrono_literals;

// Sizes past 4 GiB, beyond what 32 bits hold, so the bar and the chained sink are checked on full
// 64-bit counts.
constexpr ULONGLONG kGiB = 1ULL << 30;

// Reads the dialog's protected bar and task line, so the tests can see what the user sees while
// the dialog is modal.
class ProgressProbe : public CProgressDialog {
public:
    using CProgressDialog::CProgressDialog;
    using CProgressDialog::GetTitle;
    int position() const { return m_progress.GetPos(); }
    CString task() const {
        CString text;
        m_text.GetWindowText(text);
        return text;
    }
};

// An operation that runs what the test gives it.
class ScriptedOperation : public AbstractOperation {
public:
    // The type defaults to OperationDelete, which the caption test shows gets the MainWindowName
    // caption and an empty task line.
    explicit ScriptedOperation(std::function<void(ScriptedOperation&)> body, int type = OperationDelete)
        : AbstractOperation({}, u"tester", 0), body_(std::move(body)), type_(type) {}
    int getOperationType() override { return type_; }
    // The body runs wherever the queue executes the operation, while the test serves the UI
    // thread; that is why the shared flags below are atomics.
    void execute() override { body_(*this); }

private:
    std::function<void(ScriptedOperation&)> body_;
    int type_;
};

// Runs until aborted (at most 10 s), reporting as it goes; notes that it
// started and how it ended.
struct LongRun {
    // Set on entry, so the test knows the queue has reached this operation.
    std::atomic<bool> started{false};
    // Set only when the loop throws, which happens once checkAborted sees an abort.
    std::atomic<bool> aborted{false};
    // Lets the test end the loop normally instead of by abort.
    std::atomic<bool> release{false};
    // Reached only when the loop ends without a throw, either by release or by the 10 s deadline.
    std::atomic<bool> completed{false};

    // Hands out a raw new operation whose ownership passes to the dialog or the queue. The lambda
    // captures this, so each LongRun is declared before the dialog that runs its operation.
    ScriptedOperation* operation() {
        return new ScriptedOperation([this](ScriptedOperation& self) {
            started = true;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            try {
                for (ULONGLONG i = 0; !release && std::chrono::steady_clock::now() < deadline; ++i) {
                    // %TOTAL% is the key that moves the bar. The sink is null for an operation
                    // queued without a dialog, hence the check.
                    if (self.sink) self.sink->onProgress(u"%TOTAL%", i % 100, 100);
                    // The throw is caught only to record it, then rethrown so the queue still sees
                    // the operation end by abort.
                    self.checkAborted();
                    std::this_thread::sleep_for(1ms);
                }
            } catch (...) {
                aborted = true;
                throw;
            }
            completed = true;
        });
    }
};

// The sink chained behind the dialog: notes each event.
class RecordingSink : public IBackupHandlerEvents {
public:
    // Events arrive from the operation's thread while the test reads on the UI thread, so each
    // list is guarded by lock_.
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override {
        std::lock_guard guard(lock_);
        progress_.push_back({text, done, total});
    }
    void onStatus(const CString& text) override {
        std::lock_guard guard(lock_);
        statuses_.push_back(text);
    }
    void onFinished(AbstractOperation*) override { ++finished; }
    // Runs the functor inline and counts the call; the question test expects a count of 0, since
    // the dialog answers the question itself.
    void runSync(Functor* functor) override {
        ++runSyncs;
        (*functor)();
    }

    struct Progress {
        CString text;
        ULONGLONG done;
        ULONGLONG total;
    };
    // Returns a copy taken under the lock, so the caller reads a snapshot that later events cannot
    // change.
    std::vector<Progress> progress() const {
        std::lock_guard guard(lock_);
        return progress_;
    }
    std::vector<CString> statuses() const {
        std::lock_guard guard(lock_);
        return statuses_;
    }

    std::atomic<int> finished{0};
    std::atomic<int> runSyncs{0};

private:
    mutable std::mutex lock_;
    std::vector<Progress> progress_;
    std::vector<CString> statuses_;
};

class CountingQuestion : public RFunctor<int> {
public:
    // Stores the new run count as the result, so a result of 1 proves the question ran exactly
    // once.
    void operator()() override { result = ++runs; }
    std::atomic<int> runs{0};
};

// Serves the UI thread until `done` holds, at most 10 s.
bool serveUntil(const std::function<bool()>& done) {
    // Serves in slices of pumpFor(10), so events posted from the operation thread reach the dialog
    // while the test waits.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) platform::uiDispatcher()->pumpFor(10);
    // Checks again after the loop, so a timeout returns false to the caller's ASSERT or EXPECT
    // instead of hanging.
    return done();
}

class ProgressDialogTest : public ::testing::Test {
protected:
    ProgressDialogTest() { platform::gui::installDictionaryFonts(); }
    // The dispatcher and box service go in before the operation thread starts; TearDown removes
    // them in reverse, after the thread stops.
    void SetUp() override {
        platform::setUiDispatcher(&dispatcher_);
        platform::setMessageBoxService(&boxes_);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"tester", true));
        startOperationThread();
    }
    void TearDown() override {
        stopOperationThread();
        // Drains leftover operation errors so none leaks into the next test's popOperationError
        // check.
        while (!popOperationError().IsEmpty()) {
        }
        settings::shutdown();
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
    }

    testsupport::TempTree home_;
    // Declared after home_, so the temporary tree exists before XDG_CONFIG_HOME points into it.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    platform::gui::QtUiDispatcher dispatcher_;
    // The scripted boxes play the user.
    testsupport::ScopedEnv interactive_{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScriptedMessageBoxService boxes_;
    testsupport::TestToolkitHost host_;
};

// The table shows that zero of zero counts as done (100) and any done over a zero total as 0.
// Counts above the total clamp to 100, thirds round down (1 of 3 is 33), and ~0-1 of ~0 gives 99
// with no overflow.
TEST(ProgressDialogPercent, CountsWithoutOverflowOrDivisionByZero) {
    const struct {
        ULONGLONG done;
        ULONGLONG total;
        int percent;
    } cases[] = {
        {0, 0, 100},   {7, 7, 100}, {5 * kGiB, 10 * kGiB, 50}, {3, 0, 0}, {1, 3, 33},
        {11, 10, 100}, {0, 10, 0},  {~0ULL - 1, ~0ULL, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        EXPECT_EQ(CProgressDialog::Percent(c.done, c.total), c.percent);
    }
}

// With no operation given, Cancel alone ends the dialog. Only %TOTAL% moves the bar: 0/0 gives
// 100, 5/10 GiB gives 50 and 3/0 gives 0. The file line leaves the bar at 0, yet all four calls
// and the status reach the chained sink.
TEST_F(ProgressDialogTest, OverallProgressMovesTheBarAndEveryCallReachesTheChainedSink) {
    RecordingSink chained;
    ProgressProbe dialog(nullptr, nullptr, &chained);
    std::vector<int> positions;
    const INT_PTR result = runModal(dialog, [&] {
        for (auto [done, total] : {std::pair<ULONGLONG, ULONGLONG>{0, 0}, {5 * kGiB, 10 * kGiB}, {3, 0}}) {
            dialog.onProgress(u"%TOTAL%", done, total);
            positions.push_back(dialog.position());
        }
        dialog.onProgress(u"a file", 1, 1);
        positions.push_back(dialog.position());
        dialog.onStatus(u"status");
        press(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(positions, (std::vector<int>{100, 50, 0, 0}));
    const std::vector<RecordingSink::Progress> passed = chained.progress();
    ASSERT_EQ(passed.size(), 4u);
    EXPECT_EQ(passed[1].done, 5 * kGiB);
    EXPECT_EQ(passed[1].total, 10 * kGiB);
    EXPECT_EQ(passed[3].text, u"a file");
    EXPECT_EQ(chained.statuses(), std::vector<CString>{u"status"});
}

// The dialog says what runs: its caption names the kind of operation, the
// line above the bar first tells what that kind does, then each status the
// operation reports.
TEST_F(ProgressDialogTest, TheCaptionAndTheTaskLineSayWhatRuns) {
    const struct {
        int type;
        const char16_t* caption;
        const char16_t* task;
    } cases[] = {{OperationRestore, u"RestoreTab", u"MsgRestoringItem"},
                 {OperationUserList, u"MsgUsersForSelectedStorage", u"MsgGettingUserList"},
                 {OperationDeleteStorage, u"MsgDeleteButtonCaption", u"MsgRemovingFiles"},
                 {OperationDelete, u"MainWindowName", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::atomic<bool> go{false}, release{false};
        const CString status = u"Working on /home/me/report.odt";
        // The go and release gates let the first checks see the kind's own task line before the
        // operation reports any status.
        ProgressProbe dialog(nullptr,
                             new ScriptedOperation(
                                 [&](ScriptedOperation& self) {
                                     while (!go) std::this_thread::sleep_for(1ms);
                                     self.sink->onStatus(status);
                                     while (!release) std::this_thread::sleep_for(1ms);
                                 },
                                 c.type),
                             nullptr);
        const INT_PTR result = runModal(dialog, [&] {
            EXPECT_EQ(dialog.GetTitle(), CLangDictionary::Translate(c.caption));
            EXPECT_EQ(dialog.task(), c.task ? CLangDictionary::Translate(c.task) : CString());
            go = true;
            // The status is raised on the operation thread, so the UI thread must be served until
            // the task line shows it.
            EXPECT_TRUE(serveUntil([&] { return dialog.task() == status; }));
            release = true;
        });
        // IDOK because the operation returned normally once released.
        EXPECT_EQ(result, IDOK);
    }
}

TEST_F(ProgressDialogTest, AFailedRunShowsItsErrorOnceAndCancelsACleanOneEndsWithOk) {
    const struct {
        const char* name;
        std::function<void(ScriptedOperation&)> body;
        INT_PTR result;
        CString error;
    } cases[] = {
        {"clean", [](ScriptedOperation& self) { self.sink->onProgress(u"%TOTAL%", 1, 1); }, IDOK, CString()},
        {"failing", [](ScriptedOperation&) { throw BackupError(u"the storage is gone"); }, IDCANCEL,
         u"the storage is gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A box service of its own for each case, so shown() counts only that case's boxes; the
        // fixture's service is restored after the loop.
        testsupport::ScriptedMessageBoxService boxes;
        platform::setMessageBoxService(&boxes);
        RecordingSink chained;
        ProgressProbe dialog(nullptr, new ScriptedOperation(c.body), &chained);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(chained.finished, 1);
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        ASSERT_EQ(shown.size(), c.error.IsEmpty() ? 0u : 1u);
        if (!shown.empty()) {
            EXPECT_EQ(shown[0].text, c.error);
        }
        // Nothing is left queued once the dialog has shown the error; the error is shown once and
        // is not kept for later.
        EXPECT_EQ(popOperationError(), CString());
    }
    platform::setMessageBoxService(&boxes_);
}

TEST_F(ProgressDialogTest, AQuestionUnderAChainedSinkIsAskedOnce) {
    RecordingSink chained;
    CountingQuestion question;
    int answer = 0;
    ProgressProbe dialog(nullptr, new ScriptedOperation([&](ScriptedOperation& self) {
                             self.sink->runSync(&question);
                             answer = question.result;
                         }),
                         &chained);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(question.runs, 1);
    EXPECT_EQ(answer, 1);
    // Zero calls on the chained sink show the dialog runs the question itself rather than passing
    // it on.
    EXPECT_EQ(chained.runSyncs, 0);
    EXPECT_EQ(chained.finished, 1);
}

TEST_F(ProgressDialogTest, CancelAndTheExitPollAbortTheRunningOperationAndReturnAfterItsEnd) {
    const struct {
        const char* name;
        std::function<void(CProgressDialog&, testsupport::TestToolkitHost&)> end;
    } cases[] = {
        {"Cancel", [](CProgressDialog& dialog, testsupport::TestToolkitHost&) { press(dialog, IDCANCEL); }},
        {"exit poll",
         [](CProgressDialog& dialog, testsupport::TestToolkitHost& host) {
             // The exit flag is set first, then the poll timer's message is sent directly instead
             // of waiting for the timer.
             host.exitSignalled = true;
             dialog.SendMessage(WM_TIMER, CProgressDialog::TIMER_EXIT_POLL, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.exitSignalled = false;
        LongRun run;
        RecordingSink chained;
        int finishedWhenReturned = -1;
        {
            ProgressProbe dialog(nullptr, run.operation(), &chained);
            const INT_PTR result = runModal(dialog, [&] {
                ASSERT_TRUE(serveUntil([&] { return run.started.load(); }));
                c.end(dialog, host_);
            });
            // Read as soon as runModal returns, while the dialog still exists, to prove onFinished
            // arrived before the dialog returned.
            finishedWhenReturned = chained.finished;
            EXPECT_EQ(result, IDCANCEL);
        }
        EXPECT_EQ(finishedWhenReturned, 1);
        EXPECT_TRUE(run.aborted);
        // An aborted run is no error: no box appears and no error stays queued.
        EXPECT_TRUE(boxes_.shown().empty());
        EXPECT_EQ(popOperationError(), CString());
    }
}

// The other operation has no sink and runs first. Cancel during it must not touch it; the dialog's
// own operation still starts later and throws at its first abort check.
TEST_F(ProgressDialogTest, CancelLeavesAnOperationQueuedBeforeItsOwnRunning) {
    LongRun other;
    LongRun own;
    queueOperation(other.operation());
    RecordingSink chained;
    ProgressProbe dialog(nullptr, own.operation(), &chained);
    const INT_PTR result = runModal(dialog, [&] {
        ASSERT_TRUE(serveUntil([&] { return other.started.load(); }));
        press(dialog, IDCANCEL);
        other.release = true;
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(chained.finished, 1);
    EXPECT_TRUE(other.completed);
    EXPECT_FALSE(other.aborted);
    EXPECT_TRUE(own.aborted);
}

// Once the queue has deleted the dialog's operation unrun, onFinished never comes, yet Cancel
// still ends the dialog.
TEST_F(ProgressDialogTest, CancelAfterTheQueueDroppedItsOperationEndsWithoutReachingIt) {
    LongRun other;
    LongRun own;
    queueOperation(other.operation());
    RecordingSink chained;
    ProgressProbe dialog(nullptr, own.operation(), &chained);
    const INT_PTR result = runModal(dialog, [&] {
        ASSERT_TRUE(serveUntil([&] { return other.started.load(); }));
        // Drops the dialog's operation unrun and deletes it.
        clearOperationQueue(true);
        press(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(chained.finished, 0);
    EXPECT_FALSE(own.started);
}

}  // namespace
