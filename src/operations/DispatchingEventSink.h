#pragma once
// The events of an operation as a window receives them: carried to the UI
// thread through the dispatcher, the overall progress ("%TOTAL%") at most
// every 200 ms, an item's progress at most every 200 ms while its text stays
// the same but always for a new item and for the item's end (done = total),
// status texts at most every 100 ms (an empty status always), the end of the run
// posted with the operation's type and result read while it still lives,
// questions run on the UI thread while the worker waits.
#include <any>
#include <functional>
#include <mutex>

#include "IBackupHandlerEvents.h"
#include "platform/messages/UiDispatcher.h"

// The window side; every call comes on the UI thread.
class OperationEventReceiver {
public:
    virtual ~OperationEventReceiver() = default;
    virtual void progressChanged(const CString& text, ULONGLONG done, ULONGLONG total) = 0;
    virtual void statusChanged(const CString& text) = 0;
    virtual void operationFinished(int operationType, const std::any& result) = 0;
};

class DispatchingEventSink : public IBackupHandlerEvents {
public:
    // Milliseconds of a steady clock; tests give their own.
    using Clock = std::function<ULONGLONG()>;
    static ULONGLONG steadyMilliseconds();

    DispatchingEventSink(platform::UiDispatcher& dispatcher, OperationEventReceiver& receiver,
                         Clock clock = &DispatchingEventSink::steadyMilliseconds);
    virtual ~DispatchingEventSink() = default;

    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override;
    void onStatus(const CString& text) override;
    void onFinished(AbstractOperation* operation) override;
    // When the UI is gone the functor does not run and keeps the answer it
    // was made with.
    void runSync(Functor* functor) override;

private:
    // True when at least `interval` ms have passed since *last (which it
    // then moves on), or nothing was sent yet.
    bool due(ULONGLONG& last, bool& sentBefore, ULONGLONG interval);

    bool itemDue(const CString& text, ULONGLONG done, ULONGLONG total);

    platform::UiDispatcher& dispatcher_;
    OperationEventReceiver& receiver_;
    Clock clock_;
    // Each kind of event keeps its own clock: an item's events do not hold
    // back the overall progress, nor the other way round.
    ULONGLONG lastTotal_ = 0;
    ULONGLONG lastItem_ = 0;
    ULONGLONG lastStatus_ = 0;
    CString lastItemText_;
    bool totalSent_ = false;
    bool itemSent_ = false;
    bool statusSent_ = false;
};
