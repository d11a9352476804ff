#pragma once
// Where the program learns that a volume has come or gone (the Windows
// device-change notification). A message box that may be answered by an
// arriving device listens here while it is shown; the main window hears
// every volume event through the window broadcast built on it.
#include <functional>

#include "platform/text/WinTypes.h"

// The flags of a volume arrival: a medium in a drive that stays (a disc),
// and a network volume.
inline constexpr WORD DBTF_MEDIA = 1;
inline constexpr WORD DBTF_NET = 2;

namespace platform {

struct VolumeEvent {
    enum class Kind { Arrival, RemoveComplete };
    Kind kind = Kind::Arrival;
    // 'A' to 'Z'; 0 for an arrival no drive letter stands for.
    char16_t letter = 0;
    // DBTF_MEDIA and DBTF_NET; always 0 for a removal.
    WORD flags = 0;

    bool operator==(const VolumeEvent&) const = default;
};

class DeviceArrivalSource {
public:
    using Listener = std::function<void()>;
    using VolumeListener = std::function<void(const VolumeEvent&)>;
    virtual ~DeviceArrivalSource() = default;

    // The listener is called once per arrival, on the source's thread, until
    // it is unsubscribed; removals do not reach it. Answers the subscription's
    // id.
    int subscribe(Listener listener);
    // The listener is called once per event, arrivals and removals, on the
    // source's thread, until it is unsubscribed.
    virtual int subscribeVolumes(VolumeListener listener) = 0;
    // Once this returns, the listener is not running and is never called
    // again. Must not be called from inside a listener.
    virtual void unsubscribe(int id) = 0;
};

}  // namespace platform
