/*
 * Provides the program's clock: wall time, steady milliseconds, sleeps, waits and scheduled work.
 * clock() returns the installed Clock if there is one, otherwise a single RealClock built on first
 * use. RealClock keeps scheduled work in a map ordered by due tick and runs it on a timer thread
 * started by the first schedule call.
 */
#include "platform/time/Clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/process/Handles.h"
#include "platform/time/FileTime.h"

namespace platform {
namespace {

// Scheduled work runs on one timer thread, started with the first schedule
// and joined when the program ends.
class RealClock final : public Clock {
public:
    ~RealClock() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        // Joining waits for any work that is running.
        if (thread_.joinable()) thread_.join();
    }

    FILETIME now() override {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        return ft;
    }

    uint64_t ticks() override {
        // Steady ticks do not jump with wall-clock changes; the due times given to schedule are in
        // these units.
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    void sleep(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    DWORD wait(HANDLE event, DWORD ms) override { return WaitForSingleObject(event, ms); }

    uint64_t schedule(uint64_t at, Work work) override {
        std::lock_guard lock(mutex_);
        const uint64_t id = ++lastId_;
        due_.emplace(std::make_pair(at, id), std::move(work));
        // Started under the lock, so at most one timer thread exists; the notify makes it recheck
        // the earliest due time.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        changed_.notify_all();
        return id;
    }

    bool cancel(uint64_t id) override {
        std::lock_guard lock(mutex_);
        // A linear search by id; false once the work has been taken out to run, or for an unknown
        // id.
        for (auto it = due_.begin(); it != due_.end(); ++it)
            if (it->first.second == id) {
                due_.erase(it);
                return true;
            }
        return false;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (due_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const uint64_t at = due_.begin()->first.first;
            const uint64_t current = ticks();
            if (at > current) {
                // Wakes at the due time or on any change and starts over, which covers earlier new
                // work and spurious wakeups.
                changed_.wait_for(lock, std::chrono::milliseconds(at - current));
                continue;
            }
            Work work = std::move(due_.begin()->second);
            due_.erase(due_.begin());
            // Work runs without the lock, so it may schedule or cancel; it is already out of the
            // map, so cancel cannot stop it.
            lock.unlock();
            work();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    // By (due time, id): equal times run in the order they were scheduled.
    std::map<std::pair<uint64_t, uint64_t>, Work> due_;
    uint64_t lastId_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

RealClock& realClock() {
    static RealClock clock;
    return clock;
}

std::atomic<Clock*> installed{nullptr};

}  // namespace

Clock& clock() {
    Clock* c = installed.load();
    return c ? *c : realClock();
}

void setClock(Clock* clock) {
    // Null brings back the real clock.
    installed.store(clock);
}

}  // namespace platform
