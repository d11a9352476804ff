/*
 * Plays the user's part for message boxes, with all state under one mutex. show copies each
 * request into shown_, then takes the scripted answers in order. For a held box it waits on the
 * condition variable until press or a device arrival sets pressed_. open_ marks that held box for
 * waitUntilOpen, press and deviceArrived, and is cleared before show returns.
 */
#include "ScriptedMessageBoxService.h"

#include <chrono>

namespace testsupport {

ScriptedMessageBoxService::ScriptedMessageBoxService(platform::DeviceArrivalSource* arrivals) : arrivals_(arrivals) {
    if (arrivals_) subscription_ = arrivals_->subscribe([this] { deviceArrived(); });
}

ScriptedMessageBoxService::~ScriptedMessageBoxService() {
    if (arrivals_) arrivals_->unsubscribe(subscription_);
}

void ScriptedMessageBoxService::answer(int result) {
    std::lock_guard lock(mutex_);
    script_.push_back(result);
}

void ScriptedMessageBoxService::holdOpen() {
    std::lock_guard lock(mutex_);
    script_.push_back(std::nullopt);
}

bool ScriptedMessageBoxService::press(int result) {
    std::lock_guard lock(mutex_);
    // With no box held open the press is refused rather than kept for a later box.
    if (!open_) return false;
    pressed_ = result;
    changed_.notify_all();
    return true;
}

bool ScriptedMessageBoxService::waitUntilOpen(DWORD ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return open_ != nullptr; });
}

std::vector<platform::MessageBoxRequest> ScriptedMessageBoxService::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

int ScriptedMessageBoxService::show(const platform::MessageBoxRequest& request) {
    std::unique_lock lock(mutex_);
    shown_.push_back(request);
    if (script_.empty()) return platform::nonInteractiveAnswer(request);
    const std::optional<int> next = script_.front();
    script_.pop_front();
    if (next) return *next;
    open_ = &request;
    // A press left over from an earlier box is dropped, so only a press made while this box is
    // open ends the wait.
    pressed_.reset();
    changed_.notify_all();
    // wait_for releases the mutex while it waits, which lets press and deviceArrived take it;
    // after 10 seconds pressed_ is still empty and value_or supplies the non-interactive answer.
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return pressed_.has_value(); });
    open_ = nullptr;
    return pressed_.value_or(platform::nonInteractiveAnswer(request));
}

// The program's own box treats an arrival as a click on its first button,
// when the asker allowed it; any other box ignores it.
void ScriptedMessageBoxService::deviceArrived() {
    std::lock_guard lock(mutex_);
    if (!open_ || open_->style == 0 || !open_->closeOnDeviceArrival) return;
    pressed_ = MSG_RESULT_FIRST;
    changed_.notify_all();
}

}  // namespace testsupport
