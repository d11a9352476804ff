#pragma once
// Volume events on demand for tests: each call tells every listener on the
// calling thread, as the system's notification would on the UI thread.
#include <map>
#include <mutex>

#include "platform/devices/DeviceArrivalSource.h"

namespace testsupport {

class ScriptedDeviceArrivalSource : public platform::DeviceArrivalSource {
public:
    int subscribeVolumes(VolumeListener listener) override;
    void unsubscribe(int id) override;
    // An arrival no drive letter stands for.
    void arrive();
    void arrive(char16_t letter, WORD flags);
    void removeComplete(char16_t letter);
    void report(const platform::VolumeEvent& event);

private:
    std::mutex mutex_;
    std::map<int, VolumeListener> listeners_;
    int nextId_ = 1;
};

}  // namespace testsupport
