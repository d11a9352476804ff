/*
 * Manual-reset and auto-reset events inside one process, built on a mutex and a condition
 * variable. set counts every call in sets_, so a manual-reset waiter still counts as released
 * after a set even when reset ran before it woke.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/process/EventObject.h"

namespace platform::events {
namespace {

class LocalEvent : public EventObject {
public:
    LocalEvent(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}

    void set() override {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
            ++sets_;
        }
        // notify_all runs after the lock is released. Every waiter rechecks its predicate under
        // the mutex, so for an auto-reset event only the first to return consumes the set.
        changed_.notify_all();
    }

    void reset() override {
        std::lock_guard lock(mutex_);
        // No notify is needed here, since no waiter waits for the event to turn unsignalled.
        signalled_ = false;
    }

    DWORD wait(DWORD milliseconds) override {
        std::unique_lock lock(mutex_);
        const uint64_t setsAtStart = sets_;
        // Every waiter of a manual-reset event is released by a set during
        // its wait, even when the event is reset again before it wakes.
        const auto released = [&] { return signalled_ || (manualReset_ && sets_ != setsAtStart); };
        if (milliseconds == INFINITE) {
            changed_.wait(lock, released);
        } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), released)) {
            return WAIT_TIMEOUT;
        }
        // The flag is cleared while the lock from the successful predicate check is still held. No
        // other waiter can see it set in between, so each set releases one auto-reset waiter.
        if (!manualReset_) signalled_ = false;
        return WAIT_OBJECT_0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool manualReset_;
    bool signalled_;
    uint64_t sets_ = 0;
};

}  // namespace

std::shared_ptr<EventObject> makeLocalEvent(bool manualReset, bool initialState) {
    return std::make_shared<LocalEvent>(manualReset, initialState);
}

}  // namespace platform::events
