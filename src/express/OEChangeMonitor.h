#pragma once
// The process-wide watch on the chosen Outlook Express / Windows Mail
// folders and accounts: the application gives it the paths and its change
// collector and starts and stops it as the user's realtime settings say. It
// watches only the identity "Last User ID" names, follows a switch of that
// value, and hands every change to the collector unchanged. The mail items
// pause it while they use the store, so their own changes are not reported.
// Tests put a double in its place.
//
// Start, Stop, SetFolders and the pauses take one lock and may come from
// any thread; pauses nest, and the monitor watches while it is wanted (Start
// since the last Stop) and no pause is held.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "AccountsMonitor.h"
#include "MailFoldersMonitor.h"
#include "realtime/RegistryMonitor.h"
#include "shared/OEFolderPath.h"

class RealtimeChangeCollector;

namespace OutlookX {

class OEChangeMonitor : public RealtimeBackup::RegistryMonitor::IChangeEvent,
                        public AccountsMonitor::IChangeAccounts,
                        public MailFoldersMonitor::IChangeFolder {
public:
    OEChangeMonitor();
    ~OEChangeMonitor() override;
    OEChangeMonitor(const OEChangeMonitor&) = delete;
    OEChangeMonitor& operator=(const OEChangeMonitor&) = delete;

    // The installed monitor, else the process's own.
    static OEChangeMonitor& Instance();
    // The monitor must outlive its installation; null puts the process's
    // own back.
    static void Install(OEChangeMonitor* monitor);

    // The folders and accounts nodes to watch from the next Start on.
    virtual void SetFolders(const std::vector<OEFolderPath>& folders);
    // Watches the current identity's paths, at once unless a pause is held.
    virtual void Start();
    virtual void Stop();
    // Where changes go; null: nowhere.
    virtual void SetCollector(RealtimeChangeCollector* collector);
    // After Stop at the program's end: ends every thread the monitor and the
    // store's notifications own and forgets the collector. Start works again
    // afterwards.
    virtual void Shutdown();

    // Whether the current identity is watched now.
    bool IsRunning() const;
    // Keeps the accounts watched without reporting; false when nothing was
    // paused.
    bool PauseAccounts();
    void ResumeAccounts();

    RealtimeChangeCollector* collector() const;

    void OnRegistryChange(const RealtimeBackup::RegistryKeyInfo& key) override;
    void OnChangeAccounts(const OEFolderPath& path) override;
    void OnChangeFolder(const OEFolderPath& path) override;

private:
    friend class OEChangeMonitorRestart;

    void pause();
    void resume();

    // With lock_ held.
    bool startWatching();
    void stopWatching();
    void makeMonitors();
    void restartWorker();
    void report(const OEFolderPath& path);

    mutable std::mutex lock_;
    const RealtimeBackup::RegistryKeyInfo identitiesKey_;
    std::set<OEFolderPath> folders_;
    bool wanted_ = false;
    bool running_ = false;
    unsigned pauses_ = 0;
    std::unique_ptr<RealtimeBackup::RegistryMonitor> registry_;
    std::unique_ptr<AccountsMonitor> accounts_;
    std::unique_ptr<MailFoldersMonitor> mailFolders_;

    // The identity watched, read on the registry monitor's thread; a switch
    // is handed to the restart worker, since that thread cannot stop its own
    // monitor.
    mutable std::mutex identityLock_;
    CString identity_;
    std::condition_variable restartWanted_;
    bool restartPending_ = false;
    bool endWorker_ = false;
    std::thread worker_;

    mutable std::mutex collectorLock_;
    RealtimeChangeCollector* collector_ = nullptr;
};

// Pauses the whole monitor for its scope.
class OEChangeMonitorRestart {
public:
    OEChangeMonitorRestart();
    ~OEChangeMonitorRestart();
    OEChangeMonitorRestart(const OEChangeMonitorRestart&) = delete;
    OEChangeMonitorRestart& operator=(const OEChangeMonitorRestart&) = delete;

private:
    OEChangeMonitor& monitor_;
};

// Pauses the accounts monitor for its scope when the monitor runs.
class AccountsMonitorResume {
public:
    AccountsMonitorResume();
    ~AccountsMonitorResume();
    AccountsMonitorResume(const AccountsMonitorResume&) = delete;
    AccountsMonitorResume& operator=(const AccountsMonitorResume&) = delete;

private:
    OEChangeMonitor& monitor_;
    bool paused_;
};

}  // namespace OutlookX
