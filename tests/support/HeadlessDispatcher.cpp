/*
 * Keeps one queue of tasks under a mutex. The thread started by the constructor takes tasks from
 * the front one at a time, and pumpFor called on that same thread also drains the queue while it
 * waits. sendSync queues a task carrying a shared Send record and blocks on the condition variable
 * until that record is marked done or not run; posted tasks carry no record. close() drops the
 * queue and wakes every waiter.
 */
#include "HeadlessDispatcher.h"

#include <chrono>
#include <cstdio>

namespace testsupport {

// thread_ is declared last, so the mutex, the queue and the flag exist before loop() starts
// running.
HeadlessDispatcher::HeadlessDispatcher() : thread_([this] { loop(); }) {}

HeadlessDispatcher::~HeadlessDispatcher() {
    close();
    thread_.join();
}

void HeadlessDispatcher::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
        if (closed_) return;
        runFront(lock);
    }
}

void HeadlessDispatcher::runFront(std::unique_lock<std::mutex>& lock) {
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    // The lock is released while the task runs, so the task can send, post or pump without
    // blocking on the mutex it came from.
    lock.unlock();
    std::exception_ptr error;
    try {
        task.fn();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (task.send) {
        task.send->error = error;
        task.send->done = true;
        changed_.notify_all();
    } else if (error) {
        std::fprintf(stderr, "HeadlessDispatcher: posted work threw\n");
    }
}

bool HeadlessDispatcher::sendSync(const std::function<void()>& fn) {
    // Runs inline on the UI thread, since queuing the work and then waiting for it there would
    // never return.
    if (isUiThread()) {
        fn();
        return true;
    }
    auto send = std::make_shared<Send>();
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    tasks_.push_back({fn, send});
    changed_.notify_all();
    // Returns once the task has run or close() has dropped it; an exception the task threw is
    // rethrown in the caller.
    changed_.wait(lock, [&] { return send->done || send->notRun; });
    if (send->notRun) return false;
    if (send->error) std::rethrow_exception(send->error);
    return true;
}

bool HeadlessDispatcher::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back({std::move(fn), nullptr});
    changed_.notify_all();
    return true;
}

void HeadlessDispatcher::pumpFor(DWORD ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(mutex_);
    if (!isUiThread()) {
        // Off the UI thread there is nothing to pump, so the call only sleeps until the deadline.
        changed_.wait_until(lock, deadline, [] { return false; });
        return;
    }
    changed_.wait_until(lock, deadline, [this] { return closed_ || !tasks_.empty(); });
    while (!closed_ && !tasks_.empty()) runFront(lock);
}

bool HeadlessDispatcher::isUiThread() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void HeadlessDispatcher::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Senders still waiting on dropped tasks are marked notRun, so their sendSync returns false
    // instead of blocking for good.
    for (Task& task : tasks_)
        if (task.send) task.send->notRun = true;
    tasks_.clear();
    changed_.notify_all();
}

}  // namespace testsupport
