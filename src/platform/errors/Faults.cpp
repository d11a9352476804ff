/*
 * Keeps one table of fault points, built on first use and guarded by a single mutex. arm, disarm
 * and reset change the rules; check, checkTransfer and checkDeferred all go through fire, which
 * counts the call and picks the firing rule under the lock. Except for checkDeferred, fire then
 * sleeps the rule's delay after releasing the lock.
 */
#include "platform/errors/Faults.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/errors/LastError.h"
#include "platform/time/Clock.h"

namespace platform::faults {
namespace {

struct Point {
    std::optional<Rule> rule;
    unsigned callsSinceArming = 0;
    unsigned calls = 0;
};

std::mutex mutex;
std::map<std::string, Point>& points() {
    static std::map<std::string, Point> table;
    return table;
}

std::optional<Rule> ruleOf(const std::string& point) {
    std::lock_guard lock(mutex);
    const auto it = points().find(point);
    return it == points().end() ? std::nullopt : it->second.rule;
}

}  // namespace

void arm(const std::string& point, const Rule& rule) {
    std::lock_guard lock(mutex);
    // operator[] creates the entry for a new point; an existing point keeps its total of calls,
    // and only its count since arming restarts.
    Point& p = points()[point];
    p.rule = rule;
    p.callsSinceArming = 0;
}

void disarm(const std::string& point) {
    std::lock_guard lock(mutex);
    const auto it = points().find(point);
    if (it != points().end()) it->second.rule.reset();
}

void reset() {
    std::lock_guard lock(mutex);
    points().clear();
}

namespace {

// Counts the call and gives the rule that fires, after its delay unless the
// caller takes it.
std::optional<Rule> fire(const std::string& point, bool wait = true) {
    std::optional<Rule> firing;
    {
        std::lock_guard lock(mutex);
        // operator[] gives unarmed points an entry as well, so calls counts them too.
        Point& p = points()[point];
        ++p.calls;
        if (p.rule) {
            const unsigned n = ++p.callsSinceArming;
            // Examples with fromCall 3: FromCall lets calls 1 and 2 pass and fails call 3 and
            // every later one; Times fails calls 1 to 3 and disarms on call 3. With fromCall 0,
            // Times disarms on the first call without firing.
            switch (p.rule->when) {
                case Rule::When::Once:
                    firing = p.rule;
                    p.rule.reset();
                    break;
                case Rule::When::Always:
                    firing = p.rule;
                    break;
                case Rule::When::FromCall:
                    if (n >= p.rule->fromCall) firing = p.rule;
                    break;
                case Rule::When::Times:
                    if (n <= p.rule->fromCall) firing = p.rule;
                    if (n >= p.rule->fromCall) p.rule.reset();
                    break;
            }
        }
    }
    // The delay is taken outside the lock, so other points answer meanwhile.
    if (wait && firing && firing->delayMs) clock().sleep(firing->delayMs);
    return firing;
}

}  // namespace

HRESULT check(const std::string& point) {
    const std::optional<Rule> firing = fire(point);
    return firing ? firing->result : S_OK;
}

bool failsCall(const std::string& point) {
    const HRESULT result = check(point);
    if (result == S_OK) return false;
    // The low word of the HRESULT becomes the error: 0x80070005 sets last error 5.
    SetLastError(static_cast<DWORD>(result) & 0xFFFF);
    return true;
}

Transfer checkTransfer(const std::string& point) {
    const std::optional<Rule> firing = fire(point);
    if (!firing) return {};
    return {firing->result, firing->cut};
}

Deferred checkDeferred(const std::string& point) {
    // wait is false, so the delay comes back in the result for the caller to time.
    const std::optional<Rule> firing = fire(point, false);
    if (!firing) return {};
    return {firing->result, firing->delayMs};
}

unsigned calls(const std::string& point) {
    std::lock_guard lock(mutex);
    const auto it = points().find(point);
    return it == points().end() ? 0 : it->second.calls;
}

ScopedFault::ScopedFault(std::string point, const Rule& rule) : point_(std::move(point)) {
    if (const auto current = ruleOf(point_)) {
        hadRule_ = true;
        previous_ = *current;
    }
    arm(point_, rule);
}

// Restoring the previous rule goes through arm, so that rule's count since arming starts again at
// 0.
ScopedFault::~ScopedFault() {
    if (hadRule_)
        arm(point_, previous_);
    else
        disarm(point_);
}

}  // namespace platform::faults
