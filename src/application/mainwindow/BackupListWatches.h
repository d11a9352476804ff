#pragma once
// What the backup page tells the realtime watching when its special rows
// change: the realtime layer implements it and installs itself; with none
// installed nothing is watched and the calls do nothing.
#include "platform/text/CString.h"

namespace dialogs {

class BackupListWatches {
public:
    virtual ~BackupListWatches() = default;
    // Each with the row's stored full path ("OutlookFolders",
    // "OExpressFolders", "File Type List").
    virtual void updateOutlookMonitor(const CString& folders) = 0;
    virtual void updateOutlookExpressMonitor(const CString& folders) = 0;
    virtual void updateFileTypeMonitor(const CString& fileTypes) = 0;
    // The file-types row was unchecked.
    virtual void stopFileTypeMonitoring() = 0;
};

void installBackupListWatches(BackupListWatches* watches);
BackupListWatches* installedBackupListWatches();

}  // namespace dialogs
