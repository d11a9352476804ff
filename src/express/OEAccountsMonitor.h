#pragma once
// Outlook Express's accounts: the identity's account manager key in the
// registry and everything below it.
#include "AccountsMonitor.h"
#include "realtime/RegistryMonitor.h"

namespace OutlookX {

class OEAccountsMonitor : public AccountsMonitor, public RealtimeBackup::RegistryMonitor::IChangeEvent {
public:
    OEAccountsMonitor() = default;
    ~OEAccountsMonitor() override;

    // False, with nothing watched, when the key is missing (it is never made
    // here) or no thread starts.
    bool Start() override;
    void Stop() override;
    // What changes until Resume is not reported, also when its notice comes
    // after Resume.
    bool Pause() override;
    void Resume() override;

    void OnRegistryChange(const RealtimeBackup::RegistryKeyInfo& key) override;

private:
    // The default identity watches the plain key; so does any identity when
    // the default cannot be read.
    RealtimeBackup::RegistryKeyInfo keyToWatch() const;

    RealtimeBackup::RegistryMonitor registry_;
};

}  // namespace OutlookX
