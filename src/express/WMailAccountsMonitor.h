#pragma once
// Windows Mail's accounts: the ".oeaccount" files anywhere below its folder.
// The folder watch's thread runs as long as the object; while stopped, what
// it sees is dropped.
#include <memory>

#include "AccountsMonitor.h"
#include "realtime/ItemChangeMonitor.h"

namespace OutlookX {

class WMailAccountsMonitor : public AccountsMonitor {
public:
    WMailAccountsMonitor();
    ~WMailAccountsMonitor() override;

    // True also when the folder cannot be watched (yet): the accounts are
    // then simply not reported.
    bool Start() override;
    void Stop() override;

private:
    void OnItemChanged(const PhysicalPath& path);

    // The folder Start added, for Stop to remove.
    CString folder_;
    std::unique_ptr<RealtimeBackup::ItemChangeMonitor> items_;
};

}  // namespace OutlookX
