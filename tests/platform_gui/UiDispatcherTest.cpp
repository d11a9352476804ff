// The Qt UI dispatcher: sends and posts from other threads run on the UI
// thread inside whatever loop it is in; closing ends every wait.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "WindowTestSupport.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "support/HeadlessDispatcher.h"

namespace {

using platform::gui::QtUiDispatcher;
using testsupport::RecordingWnd;
using testsupport::ScopedUiDispatcher;

// Pumps the UI thread until `done` is set; after a minute the dispatcher
// closes, so a fault fails the test instead of hanging it.
void pumpUntil(QtUiDispatcher& dispatcher, const std::atomic<bool>& done) {
    // The one-minute limit is checked between slices of pumpFor(50), so a stuck send cannot hold
    // the test longer than one slice past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done && std::chrono::steady_clock::now() < deadline) dispatcher.pumpFor(50);
    // Closing makes any sendSync still waiting return false, so the worker can be joined.
    if (!done) dispatcher.close();
}

TEST(QtUiDispatcher, WorkerSendRunsOnTheUiThreadAndReturnsAfterIt) {
    QtUiDispatcher dispatcher;
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id ranOn;
    int seenAfterReturn = 0;
    bool sent = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        int value = 0;
        // sendSync blocks the worker until the functor has run on the UI thread inside pumpUntil,
        // and returns true when it ran.
        sent = dispatcher.sendSync([&] {
            ranOn = std::this_thread::get_id();
            value = 7;
        });
        // 7 here shows the functor's write is visible to the sender once sendSync returns.
        seenAfterReturn = value;
        done = true;
    });
    pumpUntil(dispatcher, done);
    worker.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(ranOn, ui);
    EXPECT_EQ(seenAfterReturn, 7);
}

TEST(QtUiDispatcher, OnTheUiThreadSendRunsInline) {
    QtUiDispatcher dispatcher;
    bool ran = false;
    // From the UI thread the functor runs at once inside sendSync, with no pumping needed.
    EXPECT_TRUE(dispatcher.sendSync([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dispatcher.isUiThread());
}

TEST(QtUiDispatcher, ExceptionOfASentFunctorIsRethrownInTheSender) {
    QtUiDispatcher dispatcher;
    std::string caught;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            // The functor throws on the UI thread; sendSync rethrows it in the worker, where it is
            // caught with its message.
            dispatcher.sendSync([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
    });
    pumpUntil(dispatcher, done);
    worker.join();
    EXPECT_EQ(caught, "handler failed");
}

TEST(QtUiDispatcher, PumpForReturnsOnceWorkHasRun) {
    QtUiDispatcher dispatcher;
    std::atomic<bool> ran{false};
    std::thread worker([&] { dispatcher.sendSync([&] { ran = true; }); });
    const auto start = std::chrono::steady_clock::now();
    while (!ran) dispatcher.pumpFor(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    worker.join();
}

TEST(QtUiDispatcher, PostsRunInOrderAndSendsAreServedInsideNestedPumps) {
    QtUiDispatcher dispatcher;
    std::vector<int> order;
    std::atomic<bool> done{false};
    std::atomic<bool> innerSendRan{false};
    // A posted task that waits for a worker through pumpFor, as the UI does
    // while operations run: the worker's send, and the work posted after the
    // task, are served inside it.
    dispatcher.post([&] { order.push_back(1); });
    dispatcher.post([&] {
        std::thread worker([&] { dispatcher.sendSync([&] { innerSendRan = true; }); });
        while (!innerSendRan) dispatcher.pumpFor(50);
        worker.join();
        order.push_back(2);
        done = true;
    });
    dispatcher.post([&] { order.push_back(3); });
    pumpUntil(dispatcher, done);
    // Drains anything still queued before `order` is checked.
    dispatcher.pumpFor(0);
    EXPECT_TRUE(innerSendRan);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
}

TEST(QtUiDispatcher, AfterCloseSendsReturnAtOnceNotRunAndPostsAreRefused) {
    QtUiDispatcher dispatcher;
    std::atomic<bool> queued{false};
    bool pendingResult = true;
    bool ranPending = false;
    // A send waiting while the UI thread does not pump wakes when it closes.
    std::thread pending([&] {
        queued = true;
        pendingResult = dispatcher.sendSync([&] { ranPending = true; });
    });
    while (!queued) std::this_thread::yield();
    // `queued` is set just before sendSync, so the short sleep lets the call start waiting before
    // close runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dispatcher.close();
    pending.join();
    // The waiting send was woken by close and reports false.
    EXPECT_FALSE(pendingResult);

    bool later = true;
    std::thread worker([&] { later = dispatcher.sendSync([] {}); });
    worker.join();
    EXPECT_FALSE(later);
    EXPECT_FALSE(dispatcher.post([] {}));
    dispatcher.pumpFor(0);
    // Even after a pump, the functor queued before close never runs.
    EXPECT_FALSE(ranPending);
}

TEST(QtUiDispatcher, TheEndOfTheApplicationLoopClosesIt) {
    QtUiDispatcher dispatcher;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    // quit is queued from within the loop, so exec returns, and the end of that loop closes the
    // dispatcher.
    QCoreApplication::exec();
    bool result = true;
    std::thread worker([&] { result = dispatcher.sendSync([] {}); });
    worker.join();
    EXPECT_FALSE(result);
}

TEST(QtUiDispatcher, WorkerSendMessageRunsTheHandlerOnTheUiThread) {
    QtUiDispatcher dispatcher;
    // The dispatcher stays installed for the whole test, and window messages from workers go
    // through it.
    ScopedUiDispatcher installed(dispatcher);
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 50, 50), WS_POPUP));
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id ranOn;
    window.handlers[WM_USER + 1] = [&](WPARAM wParam, LPARAM lParam, LRESULT& result) {
        ranOn = std::this_thread::get_id();
        result = static_cast<LRESULT>(wParam + lParam);
        return true;
    };
    const HWND handle = window;
    LRESULT answer = 0;
    LRESULT toUnknown = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Sent from the worker, the handler runs on the UI thread and returns 40 + 2 = 42.
        answer = SendMessageW(handle, WM_USER + 1, 40, 2);
        // A handle with no window behind it yields 0.
        toUnknown = SendMessageW(reinterpret_cast<HWND>(uintptr_t{0x7FFFFFF0}), WM_USER + 1, 0, 0);
        done = true;
    });
    pumpUntil(dispatcher, done);
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(ranOn, ui);
    EXPECT_EQ(toUnknown, 0);
}

TEST(QtUiDispatcher, WorkerSendMessageReturnsZeroWhenTheWindowOrTheLoopIsGone) {
    QtUiDispatcher dispatcher;
    ScopedUiDispatcher installed(dispatcher);
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 50, 50), WS_POPUP));
    int handled = 0;
    window.handlers[WM_USER] = [&](WPARAM, LPARAM, LRESULT& result) {
        ++handled;
        result = 5;
        return true;
    };
    const HWND handle = window;
    // Destroyed while the send waits for the UI thread.
    LRESULT afterDestroy = -1;
    std::atomic<bool> queued{false};
    std::thread first([&] {
        queued = true;
        afterDestroy = SendMessageW(handle, WM_USER, 0, 0);
    });
    while (!queued) std::this_thread::yield();
    // Destroyed on the UI thread while `first` may still wait for the UI thread to pump.
    window.DestroyWindow();
    std::atomic<bool> done{false};
    // The UI thread cannot join `first` itself, since the send needs pumping to finish, so a
    // second thread joins and signals done.
    std::thread waiter([&] {
        first.join();
        done = true;
    });
    pumpUntil(dispatcher, done);
    waiter.join();
    EXPECT_EQ(afterDestroy, 0);
    EXPECT_EQ(handled, 0);

    RecordingWnd other;
    ASSERT_TRUE(other.createPopup(CRect(0, 0, 50, 50), WS_POPUP));
    // Copies the counting handler, so `handled` would rise if the send after close ran it.
    other.handlers[WM_USER] = window.handlers[WM_USER];
    dispatcher.close();
    LRESULT afterClose = -1;
    const HWND otherHandle = other;
    std::thread worker([&] { afterClose = SendMessageW(otherHandle, WM_USER, 0, 0); });
    worker.join();
    // After close, SendMessageW returns 0 at once without running the handler.
    EXPECT_EQ(afterClose, 0);
    EXPECT_EQ(handled, 0);
}

// Many senders at once: every send runs exactly once on the UI thread, and
// what it wrote is visible to its sender when the send returns.
TEST(QtUiDispatcherConcurrency, TenThousandSendsFromFourThreads) {
    QtUiDispatcher dispatcher;
    ScopedUiDispatcher installed(dispatcher);
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 50, 50), WS_POPUP));
    int messages = 0;
    window.handlers[WM_USER] = [&](WPARAM, LPARAM, LRESULT& result) {
        // Runs only on the UI thread, so the plain ints need no atomics. Each result is at least
        // 1, so 0 or less means the send failed.
        result = ++messages;
        return true;
    };
    const HWND handle = window;
    int functors = 0;
    constexpr int kThreads = 4;
    constexpr int kSendsPerThread = 2500;
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < kSendsPerThread; ++i) {
                // Even iterations use SendMessageW and odd ones sendSync, so both paths share the
                // one UI thread.
                if (i % 2 == 0) {
                    if (SendMessageW(handle, WM_USER, 0, 0) <= 0) ++failures;
                } else {
                    int seen = 0;
                    if (!dispatcher.sendSync([&] { seen = ++functors; }) || seen <= 0) ++failures;
                }
            }
            ++finished;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (finished < kThreads && std::chrono::steady_clock::now() < deadline) dispatcher.pumpFor(50);
    // If the deadline passes, close releases any workers still blocked so the joins return.
    dispatcher.close();
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(failures, 0);
    // 4 threads * 2500 sends = 10000, each counted once in one of the two counters.
    EXPECT_EQ(messages + functors, kThreads * kSendsPerThread);
}

}  // namespace
