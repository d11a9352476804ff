#pragma once
// A fixed set of threads that run independent jobs in the order they come
// and hand each result back through a future. One pool is shared by every
// stream in the process, so that streams running side by side do not start
// a thread per core each. Jobs must not wait for other jobs of the pool.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    // Jobs not begun are dropped; their futures report a broken promise.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // One thread per core, started on first use. A process forked from one
    // whose pool was running gets a pool of its own (it has none of the
    // threads). The pool is never destroyed: a job may still run at exit.
    static WorkerPool& shared();

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

    // The job owns what it works on: a caller may drop the future and go.
    template <class Job>
    auto submit(Job job) -> std::future<decltype(job())> {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result;
    }

private:
    void post(std::function<void()> job);
    void work();

    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
