/*
 * Runs one notification thread: post schedules a job on the clock, the clock's callback hands it
 * to the thread's queue and waits until it is finished, and run delivers it to the sink registered
 * under the job's connection. connect and disconnect keep the connection-to-sink map under the
 * same mutex, and inFlight_ lets disconnect wait out a callback already running. The thread starts
 * lazily on the first hand-off, and again in a forked child, which has no live thread.
 */
#include "platform/mail/mapi/NotificationThread.h"

#include <unistd.h>

#include "platform/mail/pst/MailCounters.h"
#include "platform/time/Clock.h"

namespace platform::mapi {

NotificationThread& NotificationThread::instance() {
    // Never destroyed: its thread runs till the process ends, and sinks may
    // still be advised while statics go.
    static auto* thread = new NotificationThread;
    return *thread;
}

ULONG NotificationThread::connect(IMAPIAdviseSink* sink) {
    sink->AddRef();
    std::lock_guard lock(mutex_);
    // When the counter wraps it skips 0, because 0 stands for no connection, as in inFlight_.
    if (++lastConnection_ == 0) ++lastConnection_;
    sinks_.emplace(lastConnection_, sink);
    ++pst::mailCounters().adviseConnections;
    return lastConnection_;
}

void NotificationThread::disconnect(ULONG connection) {
    IMAPIAdviseSink* sink = nullptr;
    {
        std::unique_lock lock(mutex_);
        const auto it = sinks_.find(connection);
        if (it == sinks_.end()) return;
        sink = it->second;
        sinks_.erase(it);
        --pst::mailCounters().adviseConnections;
        // The notification thread does not wait here, because disconnect called inside a sink's
        // own callback would never see inFlight_ cleared.
        if (std::this_thread::get_id() != threadId_)
            changed_.wait(lock, [&] { return inFlight_ != connection; });
    }
    sink->Release();
}

void NotificationThread::post(ULONG connection, std::shared_ptr<NOTIFICATION> notification, DWORD delayMs,
                              std::function<void()> done) {
    auto job = std::make_shared<Job>();
    job->connection = connection;
    job->notification = std::move(notification);
    job->done = std::move(done);
    Clock& c = clock();
    // Capturing this relies on the instance never being destroyed; the shared job lets handOff and
    // run both see finished.
    c.schedule(c.ticks() + delayMs, [this, job] { handOff(job); });
}

void NotificationThread::handOff(const std::shared_ptr<Job>& job) {
    std::unique_lock lock(mutex_);
    startLocked();
    queue_.push_back(job);
    changed_.notify_all();
    // Work of the clock run by a callback itself cannot wait for the thread
    // it runs on.
    if (std::this_thread::get_id() == threadId_) return;
    changed_.wait(lock, [&] { return job->finished; });
}

void NotificationThread::startLocked() {
    if (threadPid_ == getpid()) return;
    threadPid_ = getpid();
    std::thread thread([this] { run(); });
    threadId_ = thread.get_id();
    thread.detach();
}

void NotificationThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !queue_.empty(); });
        const std::shared_ptr<Job> job = queue_.front();
        queue_.pop_front();
        IMAPIAdviseSink* sink = nullptr;
        if (const auto it = sinks_.find(job->connection); it != sinks_.end()) {
            sink = it->second;
            // The extra reference keeps the sink alive if disconnect releases it while OnNotify
            // runs with the lock dropped.
            sink->AddRef();
            inFlight_ = job->connection;
        }
        lock.unlock();
        if (sink) {
            sink->OnNotify(1, job->notification.get());
            sink->Release();
        }
        // The job's reference to the notification is dropped before done runs and before finished
        // is set.
        job->notification.reset();
        if (job->done) job->done();
        lock.lock();
        inFlight_ = 0;
        job->finished = true;
        changed_.notify_all();
    }
}

}  // namespace platform::mapi
