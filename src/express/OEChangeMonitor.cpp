#include "express/OEChangeMonitor.h"

#include <atomic>

namespace OutlookX {

namespace {

std::atomic<OEChangeMonitor*> installed{nullptr};

}  // namespace

OEChangeMonitor& OEChangeMonitor::Instance() {
    if (OEChangeMonitor* monitor = installed.load()) return *monitor;
    static OEChangeMonitor own;
    return own;
}

void OEChangeMonitor::Install(OEChangeMonitor* monitor) {
    installed = monitor;
}

void OEChangeMonitor::SetFolders(const std::vector<OEFolderPath>& folders) {
    folders_ = folders;
}

void OEChangeMonitor::Start() {
    started_ = !folders_.empty();
}

void OEChangeMonitor::Stop() {
    started_ = false;
}

void OEChangeMonitor::SetCollector(RealtimeChangeCollector* collector) {
    collector_ = collector;
}

void OEChangeMonitor::Shutdown() {
    started_ = false;
    collector_ = nullptr;
}

}  // namespace OutlookX
