#pragma once
// Outlook Express's accounts: the identity's account manager key in the
// registry and everything below it.
#include <mutex>
#include <optional>
#include <string>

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
    // The key stays watched and nothing is reported until Resume, which
    // subscribes again: what changed in between is not reported, also when
    // its notice comes after Resume. When the watch ended meanwhile (the key
    // was deleted) Resume watches the key afresh; false, stopped and traced,
    // when that fails too.
    bool Pause() override;
    bool Resume() override;

    // Reported when the accounts differ from what they were at the last
    // report, Start or Resume.
    void OnRegistryChange(const RealtimeBackup::RegistryKeyInfo& key) override;

private:
    // Everything below the watched key now; nothing when it cannot be read.
    std::optional<std::string> currentContent() const;
    // Keeps `content`; false when it is what was kept before (something
    // that could not be read is never that).
    bool keep(std::optional<std::string> content);

    // The default identity watches the plain key; so does any identity when
    // the default cannot be read.
    RealtimeBackup::RegistryKeyInfo keyToWatch() const;

    RealtimeBackup::RegistryMonitor registry_;
    // Set by Pause, cleared by Resume and Start; the caller's thread only.
    bool paused_ = false;
    std::mutex contentLock_;
    std::optional<std::string> content_;
};

}  // namespace OutlookX
