#pragma once
// A fixed set of threads that run tasks and hand them back to the one
// thread that posted them in the order they were posted, so that their
// results are settled as a one-by-one run would settle them. The posting
// thread alone posts, waits and takes tasks back.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One worker per core.
unsigned defaultTransferWorkers();
// How many tasks may be posted and not yet taken back: far more than the
// workers, so that one long task at the head (a large file) does not leave
// the others idle, while a finished task waiting its turn holds little.
// `perWorker` raises it for tasks that hold nothing once finished.
size_t orderedWindow(unsigned workers, size_t perWorker = 32);

class OrderedWorkers {
public:
    class Task {
    public:
        virtual ~Task() = default;
        // Runs on a worker; exceptions are the task's own business.
        virtual void run() = 0;
        // A worker began it: it may have left something behind.
        bool wasTaken() const { return taken_; }

    private:
        friend class OrderedWorkers;
        // Guarded by the workers' lock.
        bool taken_ = false;
        bool finished_ = false;
    };

    explicit OrderedWorkers(unsigned threads);
    // Stops the workers as stop() does.
    ~OrderedWorkers();
    OrderedWorkers(const OrderedWorkers&) = delete;
    OrderedWorkers& operator=(const OrderedWorkers&) = delete;

    // Posts a task behind the others, or before them all.
    void post(std::unique_ptr<Task> task, bool first = false);
    // Waits for the oldest task and takes it back; `whileWaiting` is called
    // on this thread about every interval until then and may throw.
    std::unique_ptr<Task> next(const std::function<void()>& whileWaiting);
    size_t pending() const { return tasks_.size(); }
    // The tasks posted and not taken back, oldest first.
    const std::deque<std::unique_ptr<Task>>& tasks() const { return tasks_; }

    // Runs no task not begun yet, waits for the running ones and ends the
    // threads; the tasks stay to be looked at. Tasks see it through
    // stopping().
    void stop();
    const std::atomic<bool>& stopping() const { return stopping_; }

private:
    void work();

    std::mutex lock_;
    // Workers wait for work, the posting thread for finished tasks.
    std::condition_variable workPosted_;
    std::condition_variable taskFinished_;
    std::deque<Task*> queued_;
    std::deque<std::unique_ptr<Task>> tasks_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};
