#pragma once
// The event sink an object reports to; null while no window is attached.
// The sink is not owned.
template <class Events>
class EventProvider {
public:
    Events* sink = nullptr;
};
