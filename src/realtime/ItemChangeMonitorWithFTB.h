#pragma once
// The item monitor with file-type monitoring: while the backup list holds
// the file-type collection, every drive is watched as a whole and a file
// anywhere whose extension is in the type list is reported, also when it
// lies in no item. The item watches inside the drives give way to the drive
// watches and come back when file-type monitoring ends.
//
// A drive watch is one fanotify group where the process may use fanotify
// (as root), else one inotify watch per folder of the drive; either
// way other lettered volumes mounted below it are left to their own drive
// watch. Inotify drive watches must all fit into a share of the user's
// inotify watches; when they do not, file-type monitoring is unavailable (the
// item watches stay as they were) and the collection finds the files only
// when a backup walks the drives.
#include <set>

#include "ItemChangeMonitor.h"

namespace RealtimeBackup {

class ItemChangeMonitorWithFTB : public ItemChangeMonitor {
public:
    ItemChangeMonitorWithFTB();
    ~ItemChangeMonitorWithFTB() override;

    // Turns file-type monitoring on or off; `fileTypes` is the type list
    // ("jpg|mp3", parsed with ParseFileTypeList). The drives are watched on
    // the monitor's worker, never on the caller's thread, so this returns
    // at once (the monitor must be running); a new list while on replaces
    // only the extensions.
    void setFileTypeMonitoring(bool on, const CString& fileTypes);
    // The drive watches are in place.
    bool fileTypeMonitoringActive();
    // False once the drives could not be watched, until the next start;
    // `fileTypeMonitoringProblem` then says why, for the user.
    bool fileTypeMonitoringAvailable();
    CString fileTypeMonitoringProblem();
    // The part of /proc/sys/fs/inotify/max_user_watches the drive watches
    // may take; half by default, so other programs keep the rest.
    void setWatchBudgetShare(double share);
    // Forces a form of drive watch (automatic by default); the next start of
    // file-type monitoring uses it.
    void setDriveWatchForm(platform::DriveWatchForm form);

    // Inside a watched drive nothing is watched or unwatched on its own.
    bool addDir(CString directory, bool watchSubtree) override;
    bool removeDir(CString directory) override;

protected:
    void onChange(const CString& directory, const CString& name) override;

private:
    void setTypes(const CString& fileTypes);
    void startDriveWatches();
    void setUpDriveWatches(unsigned generation);
    void stopDriveWatches();
    bool coveredByDrive(const CString& path) const;
    static bool sameOrInside(const CString& folder, const CString& path);
    size_t driveWatchBudget() const;
    void onDriveChange(const CString& drive, const CString& name);
    void reportItemsWithin(const CString& drive);
    bool isTypeFile(const CString& path) const;

    struct NoCaseLess {
        bool operator()(const CString& a, const CString& b) const { return a.CompareNoCase(b) < 0; }
    };

    bool fileTypesOn_ = false;
    bool fileTypesActive_ = false;
    CString fileTypesText_;
    std::set<CString, NoCaseLess> extensions_;
    PathSet fileTypeFolders_;
    // Counts the starts, so a set-up that a stop or a new start overtook
    // leaves nothing behind.
    unsigned generation_ = 0;
    double budgetShare_ = 0.5;
    platform::DriveWatchForm driveWatchForm_ = platform::DriveWatchForm::Automatic;
    CString problem_;
};

}  // namespace RealtimeBackup
