/*
 * Holds the one installed host in an atomic pointer. Each query loads it once and answers from
 * that loaded value, or gives the fallback when it is null.
 */
#include "prettyui/ToolkitHost.h"

#include <atomic>

namespace PrettyUI {

namespace {
// Read from the UI thread and from the threads that poll the exit event.
std::atomic<ToolkitHost*> installedHost{nullptr};
}  // namespace

void setToolkitHost(ToolkitHost* host) {
    installedHost.store(host);
}

bool isApplicationExitSignalled() {
    const ToolkitHost* host = installedHost.load();
    return host && host->isExitSignalled();
}

HWND applicationMainWindow() {
    const ToolkitHost* host = installedHost.load();
    return host ? host->mainWindow() : nullptr;
}

HCURSOR applicationHandCursor() {
    const ToolkitHost* host = installedHost.load();
    const HCURSOR cursor = host ? host->handCursor() : nullptr;
    // The system hand is used both without a host and when the host returns null.
    return cursor ? cursor : LoadCursor(nullptr, IDC_HAND);
}

RealtimeBackup::ItemChangeMonitor* applicationItemChangeMonitor() {
    const ToolkitHost* host = installedHost.load();
    return host ? host->itemChangeMonitor() : nullptr;
}

}  // namespace PrettyUI
