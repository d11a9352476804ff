#pragma once
// Whether the backup target is there, kept fresh in the background for
// targets that are not a local drive (a folder or UNC path, an FTP server):
// every interval, while no operation runs, the poller asks a new device of
// the target. The main window reads the flag; for a drive target it asks
// IsTargetDevicePresent itself.
#include <atomic>
#include <memory>

#include "platform/process/Thread.h"
#include "shared/EventHandle.h"

class CDriveChecker {
public:
    static constexpr DWORD kDefaultIntervalMs = 10000;
    static constexpr DWORD kStopWaitMs = 10000;

    virtual ~CDriveChecker();

    // Starts the poller (one per process: a running one is kept) and answers
    // its thread, which the checker owns.
    static CWinThread* Start(DWORD intervalMs = kDefaultIntervalMs);
    // Tells the poller to stop. Unless `noWait`, waits up to 10 s for its
    // thread to end and then destroys the checker; a thread still busy after
    // that (a presence check that hangs) keeps the checker until a later
    // Stop finds it ended. With `noWait` it returns at once.
    static void Stop(bool noWait);
    // The running checker; asking while none runs is a fatal assertion.
    static CDriveChecker* GetInstance();

    bool isPresent() const { return present.load(); }

private:
    explicit CDriveChecker(DWORD intervalMs);
    static UINT ThreadEntry(void* checker);
    void Run();

    std::atomic<bool> stop{false};
    std::atomic<bool> present{true};
    std::unique_ptr<CWinThread> thread;
    EventHandle wakeUp{false, false};
    DWORD interval;

    static CDriveChecker* ms_pSingleton;
};
