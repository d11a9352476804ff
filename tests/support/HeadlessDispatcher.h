#pragma once
// A UI thread without windows for tests: one thread that runs sent and posted
// work in order, with the nested pumping and closing of the real dispatcher.
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/messages/UiDispatcher.h"

namespace testsupport {

class HeadlessDispatcher : public platform::UiDispatcher {
public:
    HeadlessDispatcher();
    // Closes the dispatcher and joins its thread.
    ~HeadlessDispatcher() override;
    HeadlessDispatcher(const HeadlessDispatcher&) = delete;
    HeadlessDispatcher& operator=(const HeadlessDispatcher&) = delete;

    bool sendSync(const std::function<void()>& fn) override;
    bool post(std::function<void()> fn) override;
    void pumpFor(DWORD ms) override;
    bool isUiThread() const override;
    void close() override;

    std::thread::id uiThreadId() const { return thread_.get_id(); }

private:
    struct Send {
        bool done = false;
        bool notRun = false;
        std::exception_ptr error;
    };
    struct Task {
        std::function<void()> fn;
        std::shared_ptr<Send> send;  // null for posted work
    };

    void loop();
    // Runs the front task; called with the lock held, returns with it held.
    void runFront(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    bool closed_ = false;
    std::thread thread_;
};

// Installs a dispatcher as the program's UI dispatcher for the scope.
class ScopedUiDispatcher {
public:
    explicit ScopedUiDispatcher(platform::UiDispatcher& dispatcher) { platform::setUiDispatcher(&dispatcher); }
    ~ScopedUiDispatcher() { platform::setUiDispatcher(nullptr); }
    ScopedUiDispatcher(const ScopedUiDispatcher&) = delete;
    ScopedUiDispatcher& operator=(const ScopedUiDispatcher&) = delete;
};

}  // namespace testsupport
