/*
 * Builds the arrival-only subscription on subscribeVolumes by dropping removals.
 */
#include "platform/devices/DeviceArrivalSource.h"

namespace platform {

int DeviceArrivalSource::subscribe(Listener listener) {
    return subscribeVolumes([listener = std::move(listener)](const VolumeEvent& event) {
        if (event.kind == VolumeEvent::Kind::Arrival) listener();
    });
}

}  // namespace platform
