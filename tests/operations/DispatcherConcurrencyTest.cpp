/*
 * Checks that HeadlessDispatcher runs work on its own UI thread and that DispatchingEventSink
 * passes a worker's events across to it. sendSync blocks the caller until the UI thread has run
 * the work, or until close() releases it, and returns false when the work never ran; post only
 * queues work. The sink thins progress and status by a millisecond clock handed to it, posts the
 * finish, and runs dialog functors on the UI thread. Receiver records on the UI thread what the
 * sink delivered, so each test compares those records.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "OperationTestSupport.h"
#include "operations/DispatchingEventSink.h"
#include "operations/SyncDialogs.h"
#include "support/HeadlessDispatcher.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HeadlessDispatcher;

// The thrown exception is rethrown on the sending thread instead of ending the UI thread.
TEST(DispatcherConcurrency, SendRunsOnTheUiThreadAndCarriesExceptionsBack) {
    HeadlessDispatcher ui;
    std::thread::id ranOn;
    EXPECT_TRUE(ui.sendSync([&] { ranOn = std::this_thread::get_id(); }));
    EXPECT_EQ(ranOn, ui.uiThreadId());
    EXPECT_THROW(ui.sendSync([] { throw std::runtime_error("from the UI"); }), std::runtime_error);
    // Nested: a send from the UI thread runs inline instead of waiting for itself.
    bool inner = false;
    EXPECT_TRUE(ui.sendSync([&] { EXPECT_TRUE(ui.sendSync([&] { inner = ui.isUiThread(); })); }));
    EXPECT_TRUE(inner);
}

TEST(DispatcherConcurrency, CloseReleasesWaitingSendersAndRefusesNewWork) {
    HeadlessDispatcher ui;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The UI thread stays blocked in this posted wait until release is set, so the sendSync below
    // cannot start.
    ui.post([released] { released.wait_for(10s); });  // keeps the UI thread busy
    bool ran = false;
    std::future<bool> waiting = std::async(std::launch::async, [&] { return ui.sendSync([&] { ran = true; }); });
    // After 50 ms the sender must still be blocked, which shows that sendSync waits for the UI
    // thread.
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    ui.close();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    // close() wakes the blocked sender with false, and its work is dropped unrun.
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(ui.sendSync([&] { ran = true; }));
    EXPECT_FALSE(ui.post([&] { ran = true; }));
    // Unblocking the UI thread after close still runs none of the dropped or refused work.
    release.set_value();
    EXPECT_FALSE(ran);
}

// A receiver that counts on the UI thread what it was given.
class Receiver : public OperationEventReceiver {
public:
    // Only the text and the done count are kept, so the tests compare against strings such as
    // "%TOTAL% 200".
    void progressChanged(const CString& text, ULONGLONG done, ULONGLONG) override {
        progress.push_back(text.toUtf8() + " " + std::to_string(done));
    }
    void statusChanged(const CString& text) override { status.push_back(text.toUtf8()); }
    void operationFinished(int type, const std::any& result) override {
        finishedType = type;
        // std::any_cast throws std::bad_any_cast if the finish carries anything but a bool.
        finishedResult = std::any_cast<bool>(result);
    }
    std::vector<std::string> progress;
    std::vector<std::string> status;
    int finishedType = -1;
    bool finishedResult = true;
};

TEST(DispatcherConcurrency, SinkThinsProgressAndStatusAndPostsTheEnd) {
    HeadlessDispatcher ui;
    Receiver receiver;
    ULONGLONG now = 1000;
    DispatchingEventSink sink(ui, receiver, [&] { return now; });
    // Traced: at 1100 and 1199 less than 200 ms have passed since the pass at 1000, so they drop;
    // 1200 passes; 1350 drops, 150 ms after 1200; 1400 passes.
    for (ULONGLONG step : {0, 100, 199, 200, 350, 400}) {
        now = 1000 + step;
        sink.onProgress(u"%TOTAL%", step, 400);
        // The empty status at step 350 still reaches the receiver, so five of the six status calls
        // arrive.
        sink.onStatus(step == 350 ? CString() : CString(u"item"));
    }
    optest::TestOperation operation({}, 16);
    sink.onFinished(&operation);
    ASSERT_TRUE(ui.sendSync([] {}));  // the posted end has run before this
    EXPECT_EQ(receiver.progress, (std::vector<std::string>{"%TOTAL% 0", "%TOTAL% 200", "%TOTAL% 400"}));
    EXPECT_EQ(receiver.status, (std::vector<std::string>{"item", "item", "item", "", "item"}));
    EXPECT_EQ(receiver.finishedType, 16);
    EXPECT_FALSE(receiver.finishedResult);
}

TEST(DispatcherConcurrency, SinkPassesNewItemsAndItemEndsAndTimesItemsApartFromTheTotal) {
    HeadlessDispatcher ui;
    Receiver receiver;
    ULONGLONG now = 0;
    DispatchingEventSink sink(ui, receiver, [&] { return now; });
    const struct {
        ULONGLONG at;
        const char16_t* text;
        ULONGLONG done, total;
        bool passes;
    } steps[] = {
        {1000, u"%TOTAL%", 0, 10, true}, {1010, u"a", 1, 4, true},  {1100, u"a", 2, 4, false},
        {1110, u"%TOTAL%", 1, 10, false}, {1120, u"b", 0, 4, true},  {1130, u"b", 4, 4, true},
        {1140, u"b", 4, 4, true},         {1200, u"%TOTAL%", 2, 10, true}, {1339, u"b", 1, 2, false},
        {1340, u"b", 1, 2, true},
    };
    // Traced: a new item or an item's end (done equals total) always passes. Otherwise each kind
    // keeps its own 200 ms clock. "a" 2/4 at 1100 drops, 90 ms after 1010. The total at 1200
    // passes, 200 ms after its own 1000. "b" at 1339 drops, 199 ms after 1140, while 1340 passes.
    std::vector<std::string> expected;
    for (const auto& step : steps) {
        now = step.at;
        sink.onProgress(step.text, step.done, step.total);
        if (step.passes) expected.push_back(CString(step.text).toUtf8() + " " + std::to_string(step.done));
    }
    EXPECT_EQ(receiver.progress, expected);
}

TEST(DispatcherConcurrency, QuestionAskedOnTheUiThreadRunsInline) {
    HeadlessDispatcher ui;
    Receiver receiver;
    DispatchingEventSink sink(ui, receiver);
    class Probe : public RFunctor<std::thread::id> {
    public:
        void operator()() override { result = std::this_thread::get_id(); }
    } probe;
    // Run from inside the UI thread, runSync calls the functor directly rather than sending it to
    // itself.
    ASSERT_TRUE(ui.sendSync([&] { sink.runSync(&probe); }));
    EXPECT_EQ(probe.result, ui.uiThreadId());
    // From the worker side the functor crosses over to the UI thread.
    Probe fromWorker;
    sink.runSync(&fromWorker);
    EXPECT_EQ(fromWorker.result, ui.uiThreadId());
}

TEST(DispatcherConcurrency, AQuestionTheUiNeverRanKeepsTheAnswerWithoutAUser) {
    HeadlessDispatcher ui;
    Receiver receiver;
    DispatchingEventSink sink(ui, receiver);
    // Once the dispatcher is closed, no question reaches the UI. The dialogs' results keep the
    // values they were built with.
    ui.close();
    SyncYesNoDialog question(u"Continue?");
    sink.runSync(&question);
    EXPECT_EQ(question.result, MSG_RESULT_SECOND);
    SyncCustom3ButtonDialog custom(u"Which?", u"a", u"b", u"c");
    sink.runSync(&custom);
    EXPECT_EQ(custom.result, MSG_RESULT_THIRD);
}

}  // namespace
