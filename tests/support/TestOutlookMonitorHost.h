#pragma once
// Stands in for the application around the Outlook change monitor: installed
// for its scope, it owns a monitor of its own, runs every update on it and
// records the folder names it is given and the paths it is asked to watch.
// The monitor lives on the UI thread: stop it there before the host goes.
#include <mutex>
#include <utility>
#include <vector>

#include "outlook/OutlookItemChangeMonitor.h"
#include "outlook/OutlookMonitorHost.h"

namespace testsupport {

class TestOutlookMonitorHost final : public OutlookMonitorHost {
public:
    TestOutlookMonitorHost() { setOutlookMonitorHost(this); }
    ~TestOutlookMonitorHost() override { setOutlookMonitorHost(nullptr); }
    TestOutlookMonitorHost(const TestOutlookMonitorHost&) = delete;
    TestOutlookMonitorHost& operator=(const TestOutlookMonitorHost&) = delete;

    OutlookItemChangeMonitor& outlookMonitor() override { return monitor; }
    void stopOutlookMonitor() override { monitor.stop(); }
    void updateOutlookMonitor(const CString& path) override {
        {
            std::lock_guard lock(mutex_);
            updates_.push_back(path);
        }
        monitor.monitor(path);
    }
    void addOutlookChange(const CString& folderName) override {
        std::lock_guard lock(mutex_);
        names_.push_back(folderName);
    }

    // The names recorded since the last call, in order.
    std::vector<CString> takeNames() {
        std::lock_guard lock(mutex_);
        return std::exchange(names_, {});
    }
    std::vector<CString> updates() {
        std::lock_guard lock(mutex_);
        return updates_;
    }

    OutlookItemChangeMonitor monitor;

private:
    std::mutex mutex_;
    std::vector<CString> names_;
    std::vector<CString> updates_;
};

}  // namespace testsupport
