// Worker threads' own message loops and message-only windows: queues appear
// with a thread's first loop call and vanish when it ends, WM_QUIT ends the
// loop, and a destroyed window's handle never reaches another window.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/messages/MessageWindow.h"
#include "platform/process/Thread.h"

namespace {

using namespace std::chrono_literals;

// A private message in the WM_USER range, used to tell handled messages from ones passed to the
// default procedure.
constexpr UINT kPing = WM_USER + 1;

// Records what it handled and what fell through to the default procedure.
class RecordingWindow : public platform::CMessageWindowImpl {
public:
    // Only kPing is handled: its wParam is recorded and 42 returned, so DispatchMessageW's result
    // shows that the handler ran. Other messages return FALSE and reach the DefWindowProc
    // override, which records them and returns 7.
    BOOL ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message != kPing) return FALSE;
        handled.push_back(wParam);
        result = 42;
        return TRUE;
    }
    LRESULT DefWindowProc(UINT message, WPARAM, LPARAM) override {
        defaulted.push_back(message);
        return 7;
    }
    std::vector<WPARAM> handled;
    std::vector<UINT> defaulted;
};

// Runs `body` on a thread of its own, so each case starts without a queue.
template <class Body>
void onWorker(Body body) {
    // Joining before returning lets every check in body finish, and the thread's queue goes with
    // it before the next test.
    std::thread worker(body);
    worker.join();
}

TEST(ThreadMessagesConcurrency, PostThreadMessageNeedsALiveQueue) {
    std::promise<DWORD> started;
    std::promise<void> mayMakeQueue;
    std::promise<void> queueMade;
    // The worker publishes its id and then waits. Its PeekMessageW with PM_NOREMOVE creates the
    // queue without taking anything. It then signals and loops until WM_QUIT makes GetMessageW
    // return 0.
    std::thread worker([&] {
        started.set_value(GetCurrentThreadId());
        mayMakeQueue.get_future().wait();
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        queueMade.set_value();
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        }
    });
    DWORD id = started.get_future().get();

    SetLastError(0);
    // The worker has not yet called any message function, so it has no queue and the post fails
    // with ERROR_INVALID_THREAD_ID. Clearing the error first proves that this code comes from the
    // post.
    EXPECT_FALSE(PostThreadMessageW(id, kPing, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    mayMakeQueue.set_value();
    auto made = queueMade.get_future();
    // The 5 s bound keeps the test from hanging if the worker never creates its queue.
    ASSERT_EQ(made.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(PostThreadMessageW(id, kPing, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(id, WM_QUIT, 0, 0));
    worker.join();

    SetLastError(0);
    // After the join, the thread and its queue are gone, so posting fails again with the same
    // error.
    EXPECT_FALSE(PostThreadMessageW(id, kPing, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(ThreadMessagesConcurrency, GetMessageReturnsZeroOnQuitAfterEarlierMessages) {
    onWorker([] {
        MSG msg;
        // This first call creates the queue and returns FALSE because it is empty, which lets the
        // post to the thread's own id succeed. Thread id 0 is refused.
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), kPing, 1, 0));
        EXPECT_FALSE(PostThreadMessageW(0, kPing, 0, 0));
        // The quit message is posted after kPing, and kPing is still received first. GetMessageW
        // then returns 0 with the exit code 3 in wParam, and the quit is not delivered again.
        PostQuitMessage(3);
        EXPECT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
        EXPECT_EQ(msg.message, kPing);
        EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
        EXPECT_EQ(msg.wParam, 3u);
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    });
}

TEST(ThreadMessagesConcurrency, DispatchReachesHandlerOrDefaultProcedure) {
    onWorker([] {
        RecordingWindow window;
        // A null parent is refused: only a message-only window under HWND_MESSAGE is created.
        EXPECT_EQ(window.Create(nullptr), nullptr);
        ASSERT_NE(window.Create(HWND_MESSAGE), nullptr);
        ASSERT_TRUE(platform::postToMessageWindow(window.m_hWnd, kPing, 5, 0));
        ASSERT_TRUE(platform::postToMessageWindow(window.m_hWnd, WM_USER + 9, 0, 0));
        MSG msg;
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(DispatchMessageW(&msg), 42);
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(DispatchMessageW(&msg), 7);
        EXPECT_EQ(window.handled, std::vector<WPARAM>{5});
        EXPECT_EQ(window.defaulted, std::vector<UINT>{WM_USER + 9});
    });
}

TEST(ThreadMessagesConcurrency, MessageToDestroyedWindowIsDropped) {
    onWorker([] {
        RecordingWindow first;
        ASSERT_NE(first.Create(HWND_MESSAGE), nullptr);
        // The message posted before DestroyWindow stays queued. The second window gets a different
        // handle, so dispatching the stale message returns 0 and neither window records it.
        HWND stale = first.m_hWnd;
        ASSERT_TRUE(platform::postToMessageWindow(stale, kPing, 1, 0));
        ASSERT_TRUE(first.DestroyWindow());

        RecordingWindow second;
        ASSERT_NE(second.Create(HWND_MESSAGE), nullptr);
        EXPECT_NE(second.m_hWnd, stale);
        MSG msg;
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(DispatchMessageW(&msg), 0);
        EXPECT_TRUE(first.handled.empty());
        EXPECT_TRUE(second.handled.empty());
        EXPECT_TRUE(second.defaulted.empty());

        SetLastError(0);
        // Posting to the destroyed handle now fails outright with ERROR_INVALID_WINDOW_HANDLE.
        EXPECT_FALSE(platform::postToMessageWindow(stale, kPing, 2, 0));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    });
}

TEST(ThreadMessagesConcurrency, OtherThreadsPostToTheWindowsLoop) {
    std::promise<std::pair<HWND, DWORD>> created;
    std::thread worker([&] {
        RecordingWindow window;
        // The handle and thread id are published only after Create, so the main thread posts to an
        // existing window. The posts arrive in order 1, 2, and the thread's WM_QUIT ends the loop
        // before the worker checks what it handled.
        created.set_value({window.Create(HWND_MESSAGE), GetCurrentThreadId()});
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        EXPECT_EQ(window.handled, (std::vector<WPARAM>{1, 2}));
    });
    auto [window, thread] = created.get_future().get();
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(platform::postToMessageWindow(window, kPing, 1, 0));
    EXPECT_TRUE(platform::postToMessageWindow(window, kPing, 2, 0));
    EXPECT_TRUE(PostThreadMessageW(thread, WM_QUIT, 0, 0));
    worker.join();
}

}  // namespace
