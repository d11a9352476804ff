#pragma once
// The layer of the application object that owns the realtime monitors and
// the change collector and keeps them in step with the current user's
// settings: the file item monitor (files, folders and, while the backup list
// holds the file-type collection, the file types), the Outlook monitor and
// the process-wide mail store monitor. Everything but the posts of the item
// monitor's thread runs on the UI thread.
#include <memory>

#include "application/mainwindow/BackupListWatches.h"
#include "application/program/ServiceAppLayer.h"
#include "outlook/OutlookItemChangeMonitor.h"
#include "outlook/OutlookMonitorHost.h"
#include "realtime/ItemChangeMonitorWithFTB.h"
#include "realtime/RealtimeChangeCollector.h"

namespace application {

class RealtimeAppLayer : public ServiceAppLayer, public OutlookMonitorHost, public dialogs::BackupListWatches {
public:
    // Null: the program's own Outlook monitor; tests give a double.
    RealtimeAppLayer(const CString& programFolder, const CString& commandLine,
                     std::unique_ptr<OutlookItemChangeMonitor> outlook = nullptr);
    ~RealtimeAppLayer() override;

    // Starts the file item monitor's thread, sends its changes to the main
    // window and installs the layer where the program's parts look for it;
    // always true.
    bool StartItemMonitor();
    // Stops every monitor and takes the layer's installations back.
    void StopMonitors();

    // The current user's extension filter into the file item monitor.
    virtual void UpdateBackupFilter();
    // The three lists of the current user, each to its update.
    void updateRealtimeMonitors();
    // dialogs::BackupListWatches; updateOutlookMonitor also serves
    // OutlookMonitorHost.
    void updateOutlookMonitor(const CString& folders) override;
    void updateOutlookExpressMonitor(const CString& folders) override;
    void updateFileTypeMonitor(const CString& fileTypes) override;
    void stopFileTypeMonitoring() override;

    // OutlookMonitorHost
    OutlookItemChangeMonitor& outlookMonitor() override { return *outlookMonitor_; }
    void stopOutlookMonitor() override;
    void addOutlookChange(const CString& folderName) override;

    // PrettyUI::ToolkitHost: the file item monitor while it runs.
    RealtimeBackup::ItemChangeMonitor* itemChangeMonitor() const override;

    RealtimeBackup::ItemChangeMonitorWithFTB& itemMonitor() { return itemMonitor_; }
    RealtimeChangeCollector& changeCollector() { return collector_; }

private:
    RealtimeBackup::ItemChangeMonitorWithFTB itemMonitor_;
    RealtimeChangeCollector collector_;
    std::unique_ptr<OutlookItemChangeMonitor> outlookMonitor_;
    bool itemMonitorStarted_ = false;
};

// The layer of the running application; null while there is none.
RealtimeAppLayer* GetRealtimeLayer();

// The file item monitor's callback (its thread): a copy of the path posted
// to the main window; dropped while there is no window.
void postMonitoredPathChanged(const PhysicalPath& path);
// The Outlook monitor stopped, or stopped and started on the same folders.
void StopOutlookMonitor();
void RestartOutlookMonitor();

}  // namespace application
