#pragma once
// Doubles of the two mail monitors the realtime layer drives: each notes
// the calls it gets, in order, as short texts.
#include <string>
#include <vector>

#include "express/OEChangeMonitor.h"
#include "outlook/OutlookItemChangeMonitor.h"

namespace apptest {

class TestOutlookItemChangeMonitor final : public OutlookItemChangeMonitor {
public:
    explicit TestOutlookItemChangeMonitor(std::vector<std::string>& calls) : calls_(calls) {}
    bool monitor(const CString& path) override {
        calls_.push_back("monitor " + path.toUtf8());
        return true;
    }
    void stop() override { calls_.push_back("stop"); }
    void restart() override { calls_.push_back("restart"); }

private:
    std::vector<std::string>& calls_;
};

// Installed in place of the process's mail store monitor for its lifetime.
class TestOEChangeMonitor final : public OutlookX::OEChangeMonitor {
public:
    TestOEChangeMonitor() { Install(this); }
    ~TestOEChangeMonitor() override { Install(nullptr); }

    void SetFolders(const std::vector<OutlookX::OEFolderPath>& folders) override {
        std::string text = "folders";
        for (const OutlookX::OEFolderPath& folder : folders) text += " " + folder.GetDisplayPath().toUtf8();
        calls.push_back(text);
        OEChangeMonitor::SetFolders(folders);
    }
    void Start() override { calls.push_back("start"); }
    void Stop() override { calls.push_back("stop"); }
    void SetCollector(RealtimeChangeCollector* collector) override {
        calls.push_back(collector ? "collector" : "no collector");
        OEChangeMonitor::SetCollector(collector);
    }
    void Shutdown() override {
        calls.push_back("shutdown");
        OEChangeMonitor::Shutdown();
    }

    std::vector<std::string> calls;
};

}  // namespace apptest
