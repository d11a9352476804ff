#include "OEAccountsMonitor.h"

#include "AccountLocations.h"
#include "MailIdentities.h"

namespace OutlookX {

OEAccountsMonitor::~OEAccountsMonitor() {
    Stop();
}

bool OEAccountsMonitor::Start() {
    Stop();
    registry_.SetKeyInfo(keyToWatch());
    if (!registry_.Start()) return false;
    running_ = true;
    registry_.Subscribe(this);
    return true;
}

void OEAccountsMonitor::Stop() {
    if (!running_) return;
    running_ = false;
    registry_.Unsubscribe(this);
    registry_.Stop();
}

bool OEAccountsMonitor::Pause() {
    if (!running_) return false;
    registry_.Unsubscribe(this);
    return true;
}

void OEAccountsMonitor::Resume() {
    // Never after a Stop. The notices of the writes made during the pause may
    // still be on their way; a watch started afresh from the key as it is now
    // drops them, where subscribing again would report them late.
    if (running_) Start();
}

void OEAccountsMonitor::OnRegistryChange(const RealtimeBackup::RegistryKeyInfo&) {
    NotifySubscribers();
}

RealtimeBackup::RegistryKeyInfo OEAccountsMonitor::keyToWatch() const {
    CString defaultId, userName;
    const bool isDefault = !GetDefaultIdentity(defaultId, userName) || defaultId == identity_;
    RealtimeBackup::RegistryKeyInfo key;
    key.root = HKEY_CURRENT_USER;
    key.subkey = GetAccountsKeyPath(identity_, isDefault);
    key.watchSubtree = true;
    key.notifyFilter = REG_NOTIFY_CHANGE_LAST_SET;
    return key;
}

}  // namespace OutlookX
