#pragma once
// What the Outlook change monitor needs of the application, which owns the
// one monitor and the realtime change collector and installs itself here
// (tests: testsupport::TestOutlookMonitorHost). Called on the UI thread.
#include "platform/text/CString.h"

class OutlookItemChangeMonitor;

class OutlookMonitorHost {
public:
    virtual ~OutlookMonitorHost() = default;

    // The application's monitor.
    virtual OutlookItemChangeMonitor& outlookMonitor() = 0;
    // Stops the application's monitor.
    virtual void stopOutlookMonitor() = 0;
    // Watches the Outlook item path when the profile backs up in realtime
    // and its backup list holds an Outlook item; otherwise stops.
    virtual void updateOutlookMonitor(const CString& path) = 0;
    // A chosen Outlook folder changed: to the change collector.
    virtual void addOutlookChange(const CString& folderName) = 0;
};

// The host must outlive its installation; null removes it.
void setOutlookMonitorHost(OutlookMonitorHost* host);
// Null while none is installed.
OutlookMonitorHost* outlookMonitorHost();
