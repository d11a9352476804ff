#include "ScriptedDeviceArrivalSource.h"

namespace testsupport {

using platform::VolumeEvent;

int ScriptedDeviceArrivalSource::subscribeVolumes(VolumeListener listener) {
    std::lock_guard lock(mutex_);
    listeners_.emplace(nextId_, std::move(listener));
    return nextId_++;
}

void ScriptedDeviceArrivalSource::unsubscribe(int id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

void ScriptedDeviceArrivalSource::arrive() {
    report(VolumeEvent{});
}

void ScriptedDeviceArrivalSource::arrive(char16_t letter, WORD flags) {
    report(VolumeEvent{VolumeEvent::Kind::Arrival, letter, flags});
}

void ScriptedDeviceArrivalSource::removeComplete(char16_t letter) {
    report(VolumeEvent{VolumeEvent::Kind::RemoveComplete, letter, 0});
}

// The lock is held while the listeners run, so that one being unsubscribed
// is not running any more when unsubscribe returns.
void ScriptedDeviceArrivalSource::report(const VolumeEvent& event) {
    std::lock_guard lock(mutex_);
    for (auto& [id, listener] : listeners_) listener(event);
}

}  // namespace testsupport
