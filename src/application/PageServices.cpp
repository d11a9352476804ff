// The hooks the main window and its backup page reach the choosers, the
// realtime watching and the settings pages through, each installed by the
// part that implements it.
#include "BackupListWatches.h"
#include "FileTypesChooser.h"
#include "OutlookFoldersChooser.h"
#include "SettingsPagesAccess.h"

namespace dialogs {

namespace {
OutlookFoldersChooser* outlookFoldersChooser = nullptr;
FileTypesChooser* fileTypesChooser = nullptr;
BackupListWatches* backupListWatches = nullptr;
SettingsPagesAccess* settingsPagesAccess = nullptr;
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

}  // namespace dialogs
