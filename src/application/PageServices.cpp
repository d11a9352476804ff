// The hooks the main window and its backup page reach the choosers, the
// realtime watching, the settings pages, the popup progress and the version
// choice through, each installed by the part that implements it.
#include "BackupListWatches.h"
#include "FileTypesChooser.h"
#include "OutlookFoldersChooser.h"
#include "PopupProgress.h"
#include "SettingsPagesAccess.h"
#include "VersionChooser.h"

namespace dialogs {

namespace {
OutlookFoldersChooser* outlookFoldersChooser = nullptr;
FileTypesChooser* fileTypesChooser = nullptr;
BackupListWatches* backupListWatches = nullptr;
SettingsPagesAccess* settingsPagesAccess = nullptr;
PopupProgress* popupProgress = nullptr;
VersionChooser* versionChooser = nullptr;
}  // namespace

void installOutlookFoldersChooser(OutlookFoldersChooser* chooser) {
    outlookFoldersChooser = chooser;
}

OutlookFoldersChooser* installedOutlookFoldersChooser() {
    return outlookFoldersChooser;
}

void installFileTypesChooser(FileTypesChooser* chooser) {
    fileTypesChooser = chooser;
}

FileTypesChooser* installedFileTypesChooser() {
    return fileTypesChooser;
}

void installBackupListWatches(BackupListWatches* watches) {
    backupListWatches = watches;
}

BackupListWatches* installedBackupListWatches() {
    return backupListWatches;
}

void installSettingsPagesAccess(SettingsPagesAccess* access) {
    settingsPagesAccess = access;
}

SettingsPagesAccess* installedSettingsPagesAccess() {
    return settingsPagesAccess;
}

void installPopupProgress(PopupProgress* popup) {
    popupProgress = popup;
}

PopupProgress* installedPopupProgress() {
    return popupProgress;
}

void installVersionChooser(VersionChooser* chooser) {
    versionChooser = chooser;
}

VersionChooser* installedVersionChooser() {
    return versionChooser;
}

}  // namespace dialogs
