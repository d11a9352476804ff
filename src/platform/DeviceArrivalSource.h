#pragma once
// Where the program learns that a drive or disc has been plugged in (the
// Windows device-arrival notification). A message box that may be answered
// by an arriving device listens here while it is shown.
#include <functional>

namespace platform {

class DeviceArrivalSource {
public:
    using Listener = std::function<void()>;
    virtual ~DeviceArrivalSource() = default;

    // The listener is called once per arrival, on the source's thread, until
    // it is unsubscribed. Answers the subscription's id.
    virtual int subscribe(Listener listener) = 0;
    // Once this returns, the listener is not running and is never called
    // again. Must not be called from inside a listener.
    virtual void unsubscribe(int id) = 0;
};

}  // namespace platform
