/*
 * Registers every event source in a process-wide weak list and implements connection points over
 * them. Advise keeps a sink's IDispatch under a new cookie; unadvise and clear release it. fire
 * posts delivery to the UI thread, fireAndWait sends it synchronously, and deliver invokes only
 * sinks still registered at that moment. The free functions reach sources through liveSources, so
 * events, Quit and dropping sinks can be broadcast to objects nobody here holds.
 */
#include "platform/mail/outlookom/Events.h"

#include <vector>

#include "platform/com/ComObject.h"
#include "platform/errors/Faults.h"
#include "platform/mail/pst/MailCounters.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/text/LocaleDates.h"

namespace platform::outlookom {
namespace {

// Guards only the list itself. Each source locks its own sinks with its own mutex.
std::mutex sourcesMutex;
std::vector<std::weak_ptr<EventSource>> sources;

// Of one event interface, or of all without one.
std::vector<std::shared_ptr<EventSource>> liveSources(const IID* events = nullptr) {
    // Live sources are copied out as strong pointers, so callers fire or clear them after
    // sourcesMutex is released.
    std::lock_guard lock(sourcesMutex);
    std::vector<std::shared_ptr<EventSource>> live;
    for (const auto& weak : sources)
        if (auto source = weak.lock(); source && (!events || source->events() == *events))
            live.push_back(std::move(source));
    return live;
}

class Point final : public com::ComImpl<IConnectionPoint> {
public:
    Point(std::shared_ptr<EventSource> source, IConnectionPointContainer* container)
        : source_(std::move(source)), container_(container) {
        // The point keeps its container alive for as long as it exists, so
        // GetConnectionPointContainer can always hand it out.
        container_->AddRef();
    }
    ~Point() override { container_->Release(); }

    HRESULT GetConnectionInterface(IID* events) override {
        if (!events) return E_POINTER;
        *events = source_->events();
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
        if (!container) return E_POINTER;
        container_->AddRef();
        *container = container_;
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        if (const HRESULT hr = checkThread(); FAILED(hr)) return hr;
        return source_->advise(sink, cookie);
    }
    HRESULT Unadvise(DWORD cookie) override {
        if (const HRESULT hr = checkThread(); FAILED(hr)) return hr;
        return source_->unadvise(cookie);
    }

private:
    const std::shared_ptr<EventSource> source_;
    IConnectionPointContainer* const container_;
};

}  // namespace

std::shared_ptr<EventSource> EventSource::make(const IID& events) {
    auto source = std::make_shared<EventSource>(events);
    std::lock_guard lock(sourcesMutex);
    // Every collection object has a source: the list drops the gone ones as
    // it grows, so it stays as long as the live objects.
    std::erase_if(sources, [](const std::weak_ptr<EventSource>& s) { return s.expired(); });
    sources.push_back(source);
    return source;
}

EventSource::~EventSource() {
    clear();
}

bool EventSource::advised() const {
    std::lock_guard lock(mutex_);
    return !sinks_.empty();
}

HRESULT EventSource::advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    UiDispatcher* ui = uiDispatcher();
    if (!ui || !ui->isUiThread()) return CONNECT_E_CANNOTCONNECT;
    if (const HRESULT hr = faults::check("Outlook.ConnectionPoint.Advise"); FAILED(hr)) return hr;
    IDispatch* dispatch = nullptr;
    // The reference QueryInterface adds is the one the map keeps. unadvise or clear releases it.
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(mutex_);
    *cookie = next_++;
    sinks_.emplace(*cookie, dispatch);
    ++pst::mailCounters().adviseConnections;
    return S_OK;
}

HRESULT EventSource::unadvise(DWORD cookie) {
    IDispatch* sink = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = sinks_.find(cookie);
        // An unknown cookie, or one already unadvised, fails without touching the counter.
        if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
        sink = it->second;
        sinks_.erase(it);
    }
    --pst::mailCounters().adviseConnections;
    // Released after the lock is dropped, so a sink whose release calls back into this source
    // cannot deadlock on mutex_.
    sink->Release();
    return S_OK;
}

void EventSource::clear() {
    std::map<DWORD, IDispatch*> gone;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties sinks_ under the lock. The releases then run unlocked, and a sink
        // advised meanwhile is kept.
        gone.swap(sinks_);
    }
    for (const auto& [cookie, sink] : gone) {
        --pst::mailCounters().adviseConnections;
        sink->Release();
    }
}

void EventSource::fire(DISPID id, std::function<IDispatch*()> argument) {
    UiDispatcher* ui = uiDispatcher();
    // Nothing is queued while no sink is advised.
    if (!ui || !advised()) return;
    // The source is kept by the queued work; a sink unadvised meanwhile is
    // no longer in it when the work runs.
    ui->post([self = shared_from_this(), id, argument = std::move(argument)] { self->deliver(id, argument); });
}

void EventSource::fireAndWait(DISPID id) {
    UiDispatcher* ui = uiDispatcher();
    if (!ui || !advised()) return;
    // Capturing this is enough, because sendSync returns only after the step has run.
    ui->sendSync([this, id] { deliver(id, {}); });
}

void EventSource::deliver(DISPID id, const std::function<IDispatch*()>& argument) {
    std::vector<std::pair<DWORD, IDispatch*>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [cookie, sink] : sinks_) {
            // Each snapshot entry gets its own reference, so a sink unadvised while another is
            // being invoked stays valid until it is released below.
            sink->AddRef();
            targets.emplace_back(cookie, sink);
        }
    }
    // The argument is built only when there is a sink to receive it.
    if (targets.empty()) return;
    IDispatch* object = argument ? argument() : nullptr;
    for (const auto& [cookie, sink] : targets) {
        bool still = false;
        {
            std::lock_guard lock(mutex_);
            const auto it = sinks_.find(cookie);
            // Matching the pointer as well as the cookie skips sinks that an earlier handler
            // unadvised.
            still = it != sinks_.end() && it->second == sink;
        }
        if (still) {
            VARIANT arg;
            arg.vt = VT_DISPATCH;
            arg.pdispVal = object;
            // An event with an argument function always passes one argument, even if that function
            // returned null. Invoke's result is ignored.
            DISPPARAMS parameters{argument ? &arg : nullptr, nullptr, argument ? 1u : 0u, 0};
            sink->Invoke(id, GUID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
        }
        sink->Release();
    }
    if (object) object->Release();
}

HRESULT findConnectionPoint(const std::shared_ptr<EventSource>& source, IConnectionPointContainer* container,
                            REFIID events, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    // A source serves only its own event interface.
    if (events != source->events()) return CONNECT_E_NOCONNECTION;
    *point = new Point(source, container);
    return S_OK;
}

void fireEvent(const IID& events, DISPID id) {
    for (const auto& source : liveSources(&events)) source->fire(id);
}

void fireQuit() {
    for (const auto& source : liveSources(&DIID_ApplicationEvents)) source->fireAndWait(DISPID_Quit);
}

void dropAllSinks() {
    for (const auto& source : liveSources()) source->clear();
}

}  // namespace platform::outlookom
