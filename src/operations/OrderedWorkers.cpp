/*
 * Runs posted tasks on a fixed set of threads while handing them back to one consumer in posting
 * order. queued_ holds tasks no worker has taken yet. tasks_ owns every task in order until next
 * returns it, once its finished_ flag is set. Workers and consumer share one mutex; workPosted_
 * wakes the workers and taskFinished_ wakes the consumer.
 */
#include "OrderedWorkers.h"

#include <algorithm>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

}  // namespace

unsigned defaultTransferWorkers() {
    return std::max(1u, std::thread::hardware_concurrency());
}

size_t orderedWindow(unsigned workers, size_t perWorker) {
    // Example: 4 workers with 3 tasks each give a window of 12.
    return perWorker * workers;
}

OrderedWorkers::OrderedWorkers(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

OrderedWorkers::~OrderedWorkers() {
    stop();
}

void OrderedWorkers::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_.store(true);
        // Tasks no worker has taken are removed from the work list but stay owned by tasks_.
        queued_.clear();
    }
    workPosted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

void OrderedWorkers::post(std::unique_ptr<Task> task, bool first) {
    {
        std::lock_guard guard(lock_);
        if (first) {
            // A first task goes to the front of both lists, so it is run and returned ahead of
            // earlier posts.
            queued_.push_front(task.get());
            tasks_.push_front(std::move(task));
        } else {
            queued_.push_back(task.get());
            tasks_.push_back(std::move(task));
        }
    }
    workPosted_.notify_one();
}

std::unique_ptr<OrderedWorkers::Task> OrderedWorkers::next(const std::function<void()>& whileWaiting) {
    std::unique_lock guard(lock_);
    while (!tasks_.front()->finished_) {
        // Bounded to 100 ms so that whileWaiting runs regularly, with the lock released, even when
        // no finish is signalled.
        taskFinished_.wait_for(guard, kPollInterval);
        guard.unlock();
        whileWaiting();
        guard.lock();
    }
    std::unique_ptr<Task> task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

void OrderedWorkers::work() {
    while (true) {
        Task* task = nullptr;
        {
            std::unique_lock guard(lock_);
            workPosted_.wait(guard, [&] { return stopping_.load() || !queued_.empty(); });
            if (stopping_.load()) return;
            task = queued_.front();
            queued_.pop_front();
            task->taken_ = true;
        }
        task->run();
        {
            std::lock_guard guard(lock_);
            task->finished_ = true;
        }
        taskFinished_.notify_one();
    }
}
