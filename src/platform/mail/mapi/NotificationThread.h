#pragma once
// The facade's one notification thread (MAPI's multithreaded notifications):
// advise sinks hear table changes there, never inside the call that made the
// change. Each delivery is scheduled on platform::clock(), and the clock's
// work hands it over and returns only when it has been delivered, so that in
// virtual time a delivery is ordered with the caller's timed waits.
//
// No lock of the facade is held while a sink runs: a callback may call back
// into MAPI, advise, unadvise or change the profile.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/mail/mapi/Mapi.h"

namespace platform::mapi {

class NotificationThread {
public:
    static NotificationThread& instance();

    // A new non-zero connection for `sink`, which is held until disconnect
    // (a sink released by its owner while advised lives on till then).
    ULONG connect(IMAPIAdviseSink* sink);
    // Returns once a callback of the connection in flight has ended (unless
    // called from that callback); none starts afterwards.
    void disconnect(ULONG connection);
    // Delivers `notification` (a MAPI buffer, freed after delivery) to the
    // connection `delayMs` after now on the clock; `done` runs after it was
    // delivered or found the connection gone.
    void post(ULONG connection, std::shared_ptr<NOTIFICATION> notification, DWORD delayMs,
              std::function<void()> done);

private:
    struct Job {
        ULONG connection = 0;
        std::shared_ptr<NOTIFICATION> notification;
        std::function<void()> done;
        bool finished = false;
    };

    NotificationThread() = default;
    void handOff(const std::shared_ptr<Job>& job);
    void startLocked();
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::map<ULONG, IMAPIAdviseSink*> sinks_;
    ULONG lastConnection_ = 0;
    // The connection whose callback runs now, else 0.
    ULONG inFlight_ = 0;
    std::thread::id threadId_;
    // A forked child has no thread though it inherited the record of one.
    int threadPid_ = 0;
};

}  // namespace platform::mapi
