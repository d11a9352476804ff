#include "outlook/OutlookMonitorHost.h"

#include <atomic>

namespace {

// Atomic, so any thread may install or read the host without a data race; starts null.
std::atomic<OutlookMonitorHost*> installedHost{nullptr};

}  // namespace

void setOutlookMonitorHost(OutlookMonitorHost* host) {
    installedHost = host;
}

OutlookMonitorHost* outlookMonitorHost() {
    return installedHost;
}
