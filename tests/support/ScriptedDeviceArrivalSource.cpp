#include "ScriptedDeviceArrivalSource.h"

namespace testsupport {

int ScriptedDeviceArrivalSource::subscribe(Listener listener) {
    std::lock_guard lock(mutex_);
    listeners_.emplace(nextId_, std::move(listener));
    return nextId_++;
}

void ScriptedDeviceArrivalSource::unsubscribe(int id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

// The lock is held while the listeners run, so that one being unsubscribed
// is not running any more when unsubscribe returns.
void ScriptedDeviceArrivalSource::arrive() {
    std::lock_guard lock(mutex_);
    for (auto& [id, listener] : listeners_) listener();
}

}  // namespace testsupport
