/*
 * Keeps the realtime monitors in step with the current user's backup mode and backup list. The
 * constructor publishes the layer in a process-wide atomic, which GetRealtimeLayer and the free
 * Outlook functions read. StartItemMonitor starts the item monitor once and installs the layer as
 * Outlook monitor host and backup-list watcher. StopMonitors undoes each installation only where
 * this layer still holds it. updateRealtimeMonitors reads three settings texts and hands each to
 * its update, which stops or reconfigures one monitor by the mode and by whether the backup list
 * holds that monitor's item.
 */
#include "application/program/RealtimeAppLayer.h"

#include <atomic>
#include <exception>
#include <string>

#include "application/mainwindow/MainDialog.h"
#include "express/OEChangeMonitor.h"
#include "operations/ExtBackupFilter.h"
#include "operations/RealtimeIgnoredPaths.h"
#include "platform/com/ComError.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/OEFolderPath.h"
#include "shared/Trace.h"

namespace application {

namespace {

constexpr char16_t kOutlookItem[] = u"///O/";
constexpr char16_t kMailStoreItem[] = u"///E/";
constexpr char16_t kFileTypesItem[] = u"///FTC/";

// This is set by the most recently constructed layer. It is cleared only by the destructor of the
// layer it still points at.
std::atomic<RealtimeAppLayer*> installedLayer{nullptr};

settings::backupmode backupMode() {
    return settings::get<settings::backupmode>(settings::keys::BackupMode, settings::kCurrentUserProfile);
}

CString userText(const char16_t* key) {
    return settings::get<CString>(key, settings::kCurrentUserProfile);
}

OutlookX::OEChangeMonitor& mailStoreMonitor() {
    return OutlookX::OEChangeMonitor::Instance();
}

}  // namespace

RealtimeAppLayer* GetRealtimeLayer() {
    return installedLayer;
}

RealtimeAppLayer::RealtimeAppLayer(const CString& programFolder, const CString& commandLine,
                                   std::unique_ptr<OutlookItemChangeMonitor> outlook)
    : ServiceAppLayer(programFolder, commandLine),
      outlookMonitor_(outlook ? std::move(outlook) : std::make_unique<OutlookItemChangeMonitor>()) {
    installedLayer = this;
}

RealtimeAppLayer::~RealtimeAppLayer() {
    StopMonitors();
    RealtimeAppLayer* self = this;
    // The pointer is cleared only when it still holds this layer. Destroying an older layer after
    // a newer one was built therefore leaves the newer one published.
    installedLayer.compare_exchange_strong(self, nullptr);
}

bool RealtimeAppLayer::StartItemMonitor() {
    // The program always runs on a system that watches folders.
    if (!itemMonitorStarted_) {
        itemMonitor_.start();
        itemMonitor_.setOnItemChanged(&postMonitoredPathChanged);
        // The running monitor also serves as the realtime ignored-path set. StopMonitors withdraws
        // it only if it is still the installed one.
        setRealtimeIgnoredPaths(&itemMonitor_);
        itemMonitorStarted_ = true;
    }
    // These installations run on every call, so a second call reinstalls the layer without
    // restarting the monitor's thread.
    setOutlookMonitorHost(this);
    dialogs::installBackupListWatches(this);
    mailStoreMonitor().SetCollector(&collector_);
    return true;
}

void RealtimeAppLayer::StopMonitors() {
    if (itemMonitorStarted_) {
        if (realtimeIgnoredPaths() == &itemMonitor_) setRealtimeIgnoredPaths(nullptr);
        itemMonitor_.setOnItemChanged({});
        itemMonitor_.stop();
        itemMonitorStarted_ = false;
    }
    outlookMonitor_->stop();
    mailStoreMonitor().Stop();
    // The mail store monitor is the process-wide instance, so this stops and shuts it down for the
    // whole process, not just for this layer.
    mailStoreMonitor().Shutdown();
    if (outlookMonitorHost() == this) setOutlookMonitorHost(nullptr);
    if (dialogs::installedBackupListWatches() == this) dialogs::installBackupListWatches(nullptr);
}

RealtimeBackup::ItemChangeMonitor* RealtimeAppLayer::itemChangeMonitor() const {
    // The cast only fits the const interface. The result is null before StartItemMonitor and after
    // StopMonitors, so a stopped monitor is never handed out.
    return itemMonitorStarted_ ? const_cast<RealtimeBackup::ItemChangeMonitorWithFTB*>(&itemMonitor_) : nullptr;
}

void RealtimeAppLayer::UpdateBackupFilter() {
    itemMonitor_.setFilter(createBackupFilter().release());
}

void RealtimeAppLayer::updateRealtimeMonitors() {
    updateOutlookMonitor(userText(settings::keys::OutlookFolders));
    updateOutlookExpressMonitor(userText(settings::keys::OExpressFolders));
    updateFileTypeMonitor(userText(settings::keys::FileTypeList));
}

void RealtimeAppLayer::updateOutlookMonitor(const CString& folders) {
    // Manual mode, or an Outlook item missing from the backup list, stops the monitor. Every other
    // case monitors the given folders.
    if (backupMode() == settings::BACKUP_MANUAL || !dialogs::IsItemInBackupList(kOutlookItem)) {
        outlookMonitor_->stop();
        return;
    }
    // Outlook that cannot be reached leaves the monitor stopped; the next
    // update tries again.
    try {
        outlookMonitor_->monitor(folders);
    } catch (const _com_error& error) {
        trace(u"[ RealtimeAppLayer::updateOutlookMonitor ] <error> Outlook failed: 0x%08X", error.Error());
    } catch (const std::exception& error) {
        trace(u"[ RealtimeAppLayer::updateOutlookMonitor ] <error> %S", error.what());
    }
}

void RealtimeAppLayer::updateFileTypeMonitor(const CString& fileTypes) {
    // File types are watched in any mode but manual, whereas the mail store monitor needs realtime
    // mode.
    const bool on = backupMode() != settings::BACKUP_MANUAL && dialogs::IsItemInBackupList(kFileTypesItem);
    itemMonitor_.setFileTypeMonitoring(on, fileTypes);
}

void RealtimeAppLayer::stopFileTypeMonitoring() {
    itemMonitor_.setFileTypeMonitoring(false, CString());
}

void RealtimeAppLayer::updateOutlookExpressMonitor(const CString& folders) {
    OutlookX::OEChangeMonitor& monitor = mailStoreMonitor();
    // The monitor is stopped on every call. A changed list therefore restarts it, and a disabled
    // mode or missing item leaves it stopped.
    monitor.Stop();
    if (backupMode() != settings::BACKUP_REALTIME || !dialogs::IsItemInBackupList(kMailStoreItem)) return;
    // Only the text after the item's own prefix lists folders; a text
    // without it lists none.
    const int prefix = static_cast<int>(std::char_traits<char16_t>::length(kMailStoreItem));
    // Example: for "///E/Inbox" the five-character prefix matches without regard to case, and
    // "Inbox" is split into paths. "Inbox" alone gives an empty list.
    const std::vector<OutlookX::OEFolderPath> paths =
        folders.Left(prefix).CompareNoCase(kMailStoreItem) == 0 ? OutlookX::SplitOEFolderPaths(folders.Mid(prefix))
                                                                : std::vector<OutlookX::OEFolderPath>();
    monitor.SetFolders(paths);
    // An empty list still replaces the monitor's folders but leaves it stopped.
    if (!paths.empty()) monitor.Start();
}

void RealtimeAppLayer::stopOutlookMonitor() {
    outlookMonitor_->stop();
}

void RealtimeAppLayer::addOutlookChange(const CString& folderName) {
    collector_.addOutlookChange(folderName);
}

void postMonitoredPathChanged(const PhysicalPath& path) {
    // This runs on the item monitor's thread and only posts the path, so the work itself happens
    // on the UI thread.
    dialogs::PostMonitoredPathChanged(path.str());
}

void StopOutlookMonitor() {
    // Both functions do nothing while no layer is installed.
    if (RealtimeAppLayer* layer = GetRealtimeLayer()) layer->stopOutlookMonitor();
}

void RestartOutlookMonitor() {
    if (RealtimeAppLayer* layer = GetRealtimeLayer()) layer->outlookMonitor().restart();
}

}  // namespace application
