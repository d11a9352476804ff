/*
 * Keeps one message queue per worker thread in a process-wide map keyed by thread id. A
 * thread_local owner makes the calling thread's queue on first use and removes it when the thread
 * ends. Posting finds the target queue through the map, and for a message-only window through the
 * thread id in its handle entry. The shared_ptr it holds keeps the queue alive through the post.
 * Only the owning thread takes messages, through GetMessageW and PeekMessageW, and
 * DispatchMessageW runs a window's handler only on that window's thread.
 */
#include "platform/messages/ThreadMessages.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/errors/LastError.h"
#include "platform/messages/MessageWindow.h"
#include "platform/messages/MessageWindowObject.h"
#include "platform/process/Handles.h"
#include "platform/process/Thread.h"

namespace platform {
namespace {

class ThreadQueue {
public:
    void post(const MSG& msg) {
        {
            std::lock_guard lock(mutex_);
            messages_.push_back(msg);
        }
        // Notifies after the lock is released; one waiter is enough because only the owning thread
        // takes from its queue.
        posted_.notify_one();
    }

    // Returns the oldest matching message, so messages outside the filter keep their place. When
    // waiting, each wakeup rescans from the front, which also covers spurious wakeups. Without
    // remove the message is only copied.
    bool take(MSG& msg, HWND window, UINT first, UINT last, bool remove, bool wait) {
        std::unique_lock lock(mutex_);
        for (;;) {
            for (auto it = messages_.begin(); it != messages_.end(); ++it) {
                if (!matches(*it, window, first, last)) continue;
                msg = *it;
                if (remove) messages_.erase(it);
                return true;
            }
            if (!wait) return false;
            posted_.wait(lock);
        }
    }

private:
    // WM_QUIT passes every filter so that a filtered wait still ends. With first 0x400 and last
    // 0x400 only WM_USER passes; 0 and 0 pass any number.
    static bool matches(const MSG& msg, HWND window, UINT first, UINT last) {
        if (msg.message == WM_QUIT) return true;
        if (window && msg.hwnd != window) return false;
        return (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<MSG> messages_;
};

// The queues by thread id. Leaked on purpose: a worker thread may end after
// static destruction has begun, and its queue's removal must still find this.
struct Queues {
    std::mutex mutex;
    std::map<DWORD, std::shared_ptr<ThreadQueue>> byThread;
};
Queues& queues() {
    static Queues* all = new Queues;
    return *all;
}

// The returned copy keeps the queue alive even if its thread ends and unregisters it during the
// post; such a message is never read.
std::shared_ptr<ThreadQueue> queueOf(DWORD threadId) {
    auto& all = queues();
    std::lock_guard lock(all.mutex);
    auto it = all.byThread.find(threadId);
    return it == all.byThread.end() ? nullptr : it->second;
}

// Registers the thread's queue on first use and removes it when the thread ends.
struct QueueOwner {
    DWORD threadId = GetCurrentThreadId();
    std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    QueueOwner() {
        auto& all = queues();
        std::lock_guard lock(all.mutex);
        all.byThread[threadId] = queue;
    }
    ~QueueOwner() {
        auto& all = queues();
        std::lock_guard lock(all.mutex);
        auto it = all.byThread.find(threadId);
        // Erases only its own entry, so an entry another owner registered under the same id stays.
        if (it != all.byThread.end() && it->second == queue) all.byThread.erase(it);
    }
};

ThreadQueue& ownQueue() {
    // Constructed on the thread's first call and destroyed when the thread exits, which registers
    // and removes the queue.
    thread_local QueueOwner owner;
    return *owner.queue;
}

}  // namespace

void ensureThreadQueue() { ownQueue(); }

BOOL postToMessageWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto object = handleObjectAs<MessageWindowObject>(reinterpret_cast<HANDLE>(window));
    // A live window whose thread has already lost its queue fails the same way as a destroyed
    // window.
    auto queue = object ? queueOf(object->threadId) : nullptr;
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    queue->post(MSG{window, message, wParam, lParam});
    return TRUE;
}

bool isMessageWindow(HWND window) {
    return handleObjectAs<MessageWindowObject>(reinterpret_cast<HANDLE>(window)) != nullptr;
}

}  // namespace platform

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = platform::queueOf(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    queue->post(MSG{nullptr, message, wParam, lParam});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    platform::ownQueue().post(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0});
}

BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Creates the caller's queue if needed and blocks until a match arrives; WM_QUIT is removed
    // like any other message.
    platform::ownQueue().take(*msg, window, first, last, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT removeFlags) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return platform::ownQueue().take(*msg, window, first, last, (removeFlags & PM_REMOVE) != 0, false);
}

LRESULT DispatchMessageW(const MSG* msg) {
    // Thread messages have no window, so they are not dispatched and give 0.
    if (!msg || !msg->hwnd) return 0;
    auto object = platform::handleObjectAs<platform::MessageWindowObject>(reinterpret_cast<HANDLE>(msg->hwnd));
    // Only the window's own thread may run it; anywhere else the window could
    // be destroyed under the call.
    if (!object || object->threadId != GetCurrentThreadId()) return 0;
    LRESULT result = 0;
    if (object->window->ProcessWindowMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam, result)) return result;
    return object->window->DefWindowProc(msg->message, msg->wParam, msg->lParam);
}
