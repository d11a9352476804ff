#pragma once
// A message-box service for tests that plays the user: each box takes the
// next scripted answer, or stays "on screen" until the test presses a button
// or a device arrives that the box lets answer it. Unscripted boxes get the
// non-interactive answer. Every box shown is recorded.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/devices/DeviceArrivalSource.h"
#include "platform/messages/MessageBoxService.h"

namespace testsupport {

class ScriptedMessageBoxService : public platform::MessageBoxService {
public:
    // Listens to the arrivals of the source, when one is given, for as long
    // as the service lives.
    explicit ScriptedMessageBoxService(platform::DeviceArrivalSource* arrivals = nullptr);
    ~ScriptedMessageBoxService() override;
    ScriptedMessageBoxService(const ScriptedMessageBoxService&) = delete;
    ScriptedMessageBoxService& operator=(const ScriptedMessageBoxService&) = delete;

    // The next box returns this result at once.
    void answer(int result);
    // The next box stays open until `press`, or a device arrival when the
    // box allows it; after 10 s it gives up with its non-interactive answer.
    void holdOpen();
    // Presses a button of the box that is held open; false when none is.
    bool press(int result);
    // Waits (at most ms) until a held box is on screen.
    bool waitUntilOpen(DWORD ms);

    std::vector<platform::MessageBoxRequest> shown() const;

    int show(const platform::MessageBoxRequest& request) override;

private:
    void deviceArrived();

    platform::DeviceArrivalSource* arrivals_;
    int subscription_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::optional<int>> script_;  // nullopt: hold the box open
    std::vector<platform::MessageBoxRequest> shown_;
    const platform::MessageBoxRequest* open_ = nullptr;
    std::optional<int> pressed_;
};

}  // namespace testsupport
