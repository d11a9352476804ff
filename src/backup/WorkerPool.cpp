/*
 * Runs posted jobs on a fixed number of threads, which wait on one condition variable for a shared
 * first-in, first-out queue; submit wraps work in a packaged_task and hands it to post. The
 * destructor sets stopping_, drops queued jobs and joins every thread. shared() creates a single
 * process-wide pool on first use.
 */
#include "WorkerPool.h"

#include <pthread.h>

#include <algorithm>
#include <new>

WorkerPool::WorkerPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        // Dropping the queued tasks destroys their packaged_tasks, which is how their futures get
        // a broken promise.
        jobs_.clear();
    }
    posted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

namespace {

std::mutex creating;
WorkerPool* current = nullptr;  // guarded by `creating`

// Runs in the child after fork: the mutex is rebuilt in place and the pointer cleared, so the next
// shared() makes a fresh pool.
void forgetInChild() {
    // The lock may have been held by a thread the child does not have.
    new (&creating) std::mutex;
    current = nullptr;
}

}  // namespace

WorkerPool& WorkerPool::shared() {
    // The static's initialisation registers the fork handler exactly once.
    static const int registered = pthread_atfork(nullptr, nullptr, forgetInChild);
    (void)registered;
    std::lock_guard guard(creating);
    // hardware_concurrency may report 0; the pool always gets at least one thread.
    if (!current) current = new WorkerPool(std::max(1u, std::thread::hardware_concurrency()));
    return *current;
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    posted_.notify_one();
}

void WorkerPool::work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            posted_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so other threads keep taking jobs meanwhile.
        job();
    }
}
