#pragma once
// What the general backup page asks of the running program when the user
// changes the backup mode or the file-type filter: the realtime layer's
// monitors and filter, and the main window's offer to back up the whole
// list at once.
namespace dialogs {

class IGeneralPageServices {
public:
    virtual ~IGeneralPageServices() = default;
    // Starts or stops the realtime monitors for the current profile.
    virtual void UpdateRealtimeMonitors() = 0;
    // Rebuilds the realtime file-type filter from the current profile.
    virtual void UpdateBackupFilter() = 0;
    // Sends WM_ASK_BACKUP_ALL to the main window.
    virtual void AskBackupAll() = 0;
};

}  // namespace dialogs
