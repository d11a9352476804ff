#pragma once
// Watches where the mail client keeps one identity's accounts and reports
// every change as a change of that identity's accounts node. Outlook Express
// keeps them in the registry, Windows Mail in files; CreateAccountsMonitor
// picks the variant the system's mail client uses.
//
// Start, Stop, Pause, Resume, SetIdentity and SetPath run on one caller
// thread at a time; reports come on the variant's own thread.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/text/CString.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

class AccountsMonitor {
public:
    class IChangeAccounts {
    public:
        // On the monitor's thread, with its subscriber lock held: never
        // subscribe or unsubscribe from here.
        virtual void OnChangeAccounts(const OEFolderPath& path) = 0;

    protected:
        ~IChangeAccounts() = default;
    };

    AccountsMonitor() = default;
    virtual ~AccountsMonitor() = default;
    AccountsMonitor(const AccountsMonitor&) = delete;
    AccountsMonitor& operator=(const AccountsMonitor&) = delete;

    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Keeps watching without reporting; false when nothing was paused.
    virtual bool Pause();
    // Reports again after a Pause that answered true; false when nothing was
    // paused, or when the watch could not go on and the monitor stopped.
    virtual bool Resume();

    // The identity Start watches.
    void SetIdentity(const CString& identity) { identity_ = identity; }
    // The node every report carries.
    void SetPath(const OEFolderPath& path);

    // A subscriber listed already is not added again. The caller keeps it
    // alive until Unsubscribe has returned; no call reaches it after that.
    void Subscribe(IChangeAccounts* subscriber);
    void Unsubscribe(IChangeAccounts* subscriber);

protected:
    void NotifySubscribers();

    // Read on the reporting thread.
    std::atomic<bool> running_{false};
    CString identity_;

private:
    std::mutex subscriberLock_;
    OEFolderPath path_;
    std::vector<IChangeAccounts*> subscribers_;
};

// The Windows Mail variant on Vista and later, else the Outlook Express one.
std::unique_ptr<AccountsMonitor> CreateAccountsMonitor();

}  // namespace OutlookX
