#pragma once
// What the toolkit asks of the application, which lies above it: the
// application installs its answers at start-up. Until then, and after it
// removes them, the toolkit sees no exit request, no main window, the
// system's hand cursor and no item change monitor.
#include "platform_gui/ui/Cursors.h"

namespace RealtimeBackup {
class ItemChangeMonitor;
}

namespace PrettyUI {

class ToolkitHost {
public:
    virtual ~ToolkitHost() = default;
    // Whether the application's exit event (the manual-reset named event
    // "BrimvelCloseInvisibleSignal") is set, tested with time-out 0.
    virtual bool isExitSignalled() const = 0;
    // The main window, null before it exists.
    virtual HWND mainWindow() const = 0;
    // The hand cursor the application loaded at start-up; null for none.
    virtual HCURSOR handCursor() const = 0;
    // The monitor to which the backup items list adds its rows; null for none.
    virtual RealtimeBackup::ItemChangeMonitor* itemChangeMonitor() const = 0;
};

// Null removes the host. The host must outlive its installation.
void setToolkitHost(ToolkitHost* host);

// The installed host's answers, or the answers without one.
bool isApplicationExitSignalled();
HWND applicationMainWindow();
// The system's hand cursor when the application gives none.
HCURSOR applicationHandCursor();
RealtimeBackup::ItemChangeMonitor* applicationItemChangeMonitor();

}  // namespace PrettyUI
