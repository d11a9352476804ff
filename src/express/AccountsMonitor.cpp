/*
 * Keeps the subscribers and the reported path under one mutex for every variant; the variants call
 * NotifySubscribers when they see a change.
 */
#include "AccountsMonitor.h"

#include <algorithm>

#include "OEAccountsMonitor.h"
#include "WMailAccountsMonitor.h"
#include "shared/WindowsVersion.h"

namespace OutlookX {

bool AccountsMonitor::Pause() {
    // The base cannot pause, so it answers false: nothing was paused.
    return false;
}

bool AccountsMonitor::Resume() {
    return false;
}

void AccountsMonitor::SetPath(const OEFolderPath& path) {
    std::lock_guard guard(subscriberLock_);
    path_ = path;
}

void AccountsMonitor::Subscribe(IChangeAccounts* subscriber) {
    std::lock_guard guard(subscriberLock_);
    // The search keeps each subscriber listed once.
    if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end())
        subscribers_.push_back(subscriber);
}

void AccountsMonitor::Unsubscribe(IChangeAccounts* subscriber) {
    std::lock_guard guard(subscriberLock_);
    std::erase(subscribers_, subscriber);
}

void AccountsMonitor::NotifySubscribers() {
    std::lock_guard guard(subscriberLock_);
    // The lock is held through each call, so an Unsubscribe waits for a report in progress; each
    // subscriber gets its own copy of the path.
    for (IChangeAccounts* subscriber : subscribers_) subscriber->OnChangeAccounts(OEFolderPath(path_));
}

std::unique_ptr<AccountsMonitor> CreateAccountsMonitor() {
    if (isVistaOrLater()) return std::make_unique<WMailAccountsMonitor>();
    return std::make_unique<OEAccountsMonitor>();
}

}  // namespace OutlookX
