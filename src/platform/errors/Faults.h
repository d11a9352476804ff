#pragma once
// Fault points: named places in the emulations where a test makes a call
// fail or take time. Each facade asks its point first (`check`) and returns
// the answer when it is a failure. Armed points, rules and counters are
// shared by all threads.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/Com.h"

namespace platform::faults {

struct Rule {
    enum class When {
        Once,      // the first call after arming, then the point disarms
        Always,    // every call
        FromCall,  // the Nth call after arming and every later one
        Times,     // the first N calls after arming, then the point disarms
    };
    When when = When::Always;
    unsigned fromCall = 1;  // FromCall: the first call that fails; Times: how many fail
    HRESULT result = S_OK;
    // Taken on the installed clock (platform/time/Clock.h) before answering.
    DWORD delayMs = 0;
    // For points of calls that move bytes (checkTransfer): the transfer
    // stops at this byte of the stream and the call answers `result`.
    std::optional<uint64_t> cut;

    static Rule once(HRESULT result) { return {When::Once, 1, result, 0, std::nullopt}; }
    static Rule always(HRESULT result) { return {When::Always, 1, result, 0, std::nullopt}; }
    static Rule from(unsigned call, HRESULT result) { return {When::FromCall, call, result, 0, std::nullopt}; }
    static Rule times(unsigned count, HRESULT result) { return {When::Times, count, result, 0, std::nullopt}; }
    Rule after(DWORD ms) const {
        Rule r = *this;
        r.delayMs = ms;
        return r;
    }
    Rule cutAt(uint64_t byte) const {
        Rule r = *this;
        r.cut = byte;
        return r;
    }
};

// Replaces the point's rule; its count of calls since arming starts at 0.
void arm(const std::string& point, const Rule& rule);
void disarm(const std::string& point);
// Disarms every point and sets every counter back to 0.
void reset();

// Counts the call; S_OK unless the point's rule fires, then the rule's delay
// and its result.
HRESULT check(const std::string& point);
// `check` for a call that moves bytes: a firing rule with a cut lets the
// transfer run up to that byte of the stream and then answers its result; one
// without a cut fails the call before any byte moves.
struct Transfer {
    HRESULT result = S_OK;
    std::optional<uint64_t> cut;
};
Transfer checkTransfer(const std::string& point);
// `check` for a point whose delay the caller takes itself, later (a
// notification scheduled on the clock): the firing rule's result and delay,
// without waiting.
struct Deferred {
    HRESULT result = S_OK;
    DWORD delayMs = 0;
};
Deferred checkDeferred(const std::string& point);
// `check` for a facade of a call that answers FALSE and a last error: true
// when the point fails the call, with the code of the rule's HRESULT (its
// low word) as the thread's last error.
bool failsCall(const std::string& point);
// Calls of `check` (and `checkTransfer`) for the point since the last reset, armed or not.
unsigned calls(const std::string& point);

// Arms a point for a scope and puts its previous rule (or none) back.
class ScopedFault {
public:
    ScopedFault(std::string point, const Rule& rule);
    ~ScopedFault();
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;

private:
    std::string point_;
    bool hadRule_ = false;
    Rule previous_;
};

}  // namespace platform::faults
