/*
 * Lets any thread run work on the UI thread. post and sendSync append tasks to a deque under
 * mutex_ and bump an eventfd counter. The socket notifier sees the counter on the UI thread,
 * drains it, and runQueued runs the tasks in order with the lock released. sendSync then waits on
 * finished_ until its shared Send record is marked done or notRun, and any exception is rethrown
 * in the sender. close, which also runs on aboutToQuit, drops pending tasks and releases waiting
 * senders with false.
 */
#include "QtUiDispatcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace platform::gui {

// uiThread_ fixes the constructing thread as the UI thread for isUiThread. EFD_NONBLOCK lets the
// drain loop end on an empty counter instead of blocking.
QtUiDispatcher::QtUiDispatcher() : uiThread_(std::this_thread::get_id()) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("the UI dispatcher cannot make its wake-up descriptor");
    notifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        uint64_t count = 0;
        // Each read returns the accumulated count and resets the counter, so several wakes lead to
        // one runQueued.
        while (read(wakeFd_, &count, sizeof count) > 0) {
        }
        runQueued();
    });
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { close(); });
    }
}

QtUiDispatcher::~QtUiDispatcher() {
    close();
    delete notifier_;
    ::close(wakeFd_);
}

void QtUiDispatcher::wake() {
    const uint64_t one = 1;
    // A full counter already wakes the UI thread; nothing is lost.
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

bool QtUiDispatcher::sendSync(const std::function<void()>& fn) {
    // Queuing here would deadlock, because the UI thread would wait for itself.
    if (isUiThread()) {
        fn();
        return true;
    }
    auto send = std::make_shared<Send>();
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    // Only a pointer to fn is queued. It stays valid because this call does not return until the
    // task is done or dropped.
    tasks_.push_back(Task{{}, &fn, send});
    wake();
    finished_.wait(lock, [&] { return send->done || send->notRun; });
    if (send->notRun) return false;
    if (send->error) std::rethrow_exception(send->error);
    return true;
}

bool QtUiDispatcher::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(Task{std::move(fn), nullptr, nullptr});
    wake();
    return true;
}

bool QtUiDispatcher::runQueued() {
    bool ran = false;
    std::unique_lock lock(mutex_);
    while (!closed_ && !tasks_.empty()) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked while the task runs, so it can post and other threads can queue meanwhile.
        lock.unlock();
        ran = true;
        std::exception_ptr error;
        try {
            if (task.sent) {
                (*task.sent)();
            } else {
                task.posted();
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Relocked before filling Send, because the sender reads those fields under the same
        // mutex.
        lock.lock();
        if (task.send) {
            task.send->error = error;
            task.send->done = true;
            finished_.notify_all();
        } else if (error) {
            std::fprintf(stderr, "brimvel: work posted to the UI thread failed with an exception\n");
        }
    }
    lock.unlock();
    // Work ran: every pumpFor waiting for some returns (an outer one once the
    // inner ones have).
    if (ran) {
        for (QEventLoop* loop : pumps_) loop->quit();
    }
    return ran;
}

void QtUiDispatcher::pumpFor(DWORD ms) {
    if (!isUiThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // When queued work ran, it returns at once without starting a loop or waiting out ms.
    if (runQueued()) return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // QTimer takes an int, so larger waits are clamped, for example 0xFFFFFFFF to 0x7FFFFFFF
    // milliseconds.
    timer.start(static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF)));
    pumps_.push_back(&loop);
    loop.exec();
    pumps_.pop_back();
}

bool QtUiDispatcher::isUiThread() const {
    return std::this_thread::get_id() == uiThread_;
}

void QtUiDispatcher::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (Task& task : tasks_) {
        // notRun makes each blocked sendSync return false instead of waiting forever.
        if (task.send) task.send->notRun = true;
    }
    tasks_.clear();
    finished_.notify_all();
}

}  // namespace platform::gui
