// The hooks the backup page reaches its choosers and the realtime watching
// through, each installed by the part that implements it.
#include "BackupListWatches.h"
#include "FileTypesChooser.h"
#include "OutlookFoldersChooser.h"

namespace dialogs {

namespace {
OutlookFoldersChooser* outlookFoldersChooser = nullptr;
FileTypesChooser* fileTypesChooser = nullptr;
BackupListWatches* backupListWatches = nullptr;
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

}  // namespace dialogs
