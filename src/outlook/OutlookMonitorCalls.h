#pragma once
// How other threads reach the Outlook change monitor on the UI thread: the
// mail item shuts it down before it copies into or imports a PST and
// refreshes it afterwards; its Quit listener restarts it. Each step is a
// Functor of its own (one per process) run on the UI thread.
#include "operations/Functor.h"
#include "platform/process/Handles.h"

// The synchronous steps: run on the UI thread, then their event is set,
// whatever the work did.
class SyncOutlookMonitorFunctor : public Functor {
public:
    SyncOutlookMonitorFunctor();
    SyncOutlookMonitorFunctor(const SyncOutlookMonitorFunctor&) = delete;
    SyncOutlookMonitorFunctor& operator=(const SyncOutlookMonitorFunctor&) = delete;

    void operator()() final;
    HANDLE event() const { return event_; }

protected:
    ~SyncOutlookMonitorFunctor();

private:
    virtual void work() = 0;

    // Manual reset, not signalled at first.
    const HANDLE event_;
};

// Stops the application's monitor.
class SyncShutdownOutlookItemChangeMonitor final : public SyncOutlookMonitorFunctor {
public:
    ~SyncShutdownOutlookItemChangeMonitor() = default;

private:
    void work() override;
};

// Hands the current profile's "OutlookFolders" to the application's update.
class SyncRefreshOutlookItemChangeMonitor final : public SyncOutlookMonitorFunctor {
public:
    ~SyncRefreshOutlookItemChangeMonitor() = default;

private:
    void work() override;
};

// Restarts the application's monitor; nobody waits for it.
class AsyncRestartOutlookItemChangeMonitor final : public Functor {
public:
    ~AsyncRestartOutlookItemChangeMonitor() = default;
    void operator()() override;
};

// On the UI thread these run at once. From another thread the step is posted
// and waited for up to 60 s (platform::clock()); after that the caller goes
// on, and the step may still run later. Without a UI dispatcher, or once it
// is closed, they return at once.
void ShutdownOutlookMonitorSync();
void RefreshOutlookMonitorSync();
// Posts the restart and returns; any thread.
void RestartOutlookMonitorAsync();
