#pragma once
// Device arrivals on demand for tests: `arrive` tells every listener on the
// calling thread, as the system's notification would on the UI thread.
#include <map>
#include <mutex>

#include "platform/DeviceArrivalSource.h"

namespace testsupport {

class ScriptedDeviceArrivalSource : public platform::DeviceArrivalSource {
public:
    int subscribe(Listener listener) override;
    void unsubscribe(int id) override;
    void arrive();

private:
    std::mutex mutex_;
    std::map<int, Listener> listeners_;
    int nextId_ = 1;
};

}  // namespace testsupport
