#pragma once
// Connection-point events of the object model. Only the UI thread advises
// (elsewhere Advise answers CONNECT_E_CANNOTCONNECT); events are posted to it
// through platform::uiDispatcher() and reach only sinks still advised when
// they are delivered.
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/mail/outlookom/OutlookInterfaces.h"

inline constexpr IID DIID_ApplicationEvents{
    0x0006304E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID DIID_FoldersEvents{0x00063076, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID DIID_ItemsEvents{0x00063077, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202);

// ApplicationEvents: Quit. FoldersEvents: FolderAdd (folder), FolderChange
// (folder), FolderRemove. ItemsEvents: ItemAdd (item), ItemChange (item),
// ItemRemove.
inline constexpr DISPID DISPID_Quit = 0xF007;
inline constexpr DISPID DISPID_Add = 0xF001;
inline constexpr DISPID DISPID_Change = 0xF002;
inline constexpr DISPID DISPID_Remove = 0xF003;

namespace platform::outlookom {

// The sinks advised on one object for one event interface.
class EventSource : public std::enable_shared_from_this<EventSource> {
public:
    // Made and listed for fireEvent.
    static std::shared_ptr<EventSource> make(const IID& events);

    explicit EventSource(const IID& events) : events_(events) {}
    ~EventSource();
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    const IID& events() const { return events_; }
    bool advised() const;
    HRESULT advise(IUnknown* sink, DWORD* cookie);
    HRESULT unadvise(DWORD cookie);
    // Ends every connection (the object is going away).
    void clear();

    // Queues the event for the UI thread; `argument` runs there and makes the
    // one argument (null for events without one).
    void fire(DISPID id, std::function<IDispatch*()> argument = {});
    // Delivers on the UI thread and returns once delivered.
    void fireAndWait(DISPID id);

private:
    void deliver(DISPID id, const std::function<IDispatch*()>& argument);

    const IID events_;
    mutable std::mutex mutex_;
    std::map<DWORD, IDispatch*> sinks_;
    DWORD next_ = 1;
};

// The connection point of a source, for FindConnectionPoint: CONNECT_E_NOCONNECTION
// for another event interface.
HRESULT findConnectionPoint(const std::shared_ptr<EventSource>& source, IConnectionPointContainer* container,
                            REFIID events, IConnectionPoint** point);

// Every source of that event interface fires `id` without an argument (the
// simulator's way to send any event).
void fireEvent(const IID& events, DISPID id);
// Quit on every application that has sinks, each delivered before this returns.
void fireQuit();
// Ends every connection of every source (Outlook has quit).
void dropAllSinks();

}  // namespace platform::outlookom
