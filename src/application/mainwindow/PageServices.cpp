// The hooks the main window and its pages reach the choosers, the realtime
// watching, the settings pages, the popup progress, the version choice and
// the storage browser through, each installed by the part that implements
// it.
#include "application/mainwindow/BackupListWatches.h"
#include "application/mainwindow/FileTypesChooser.h"
#include "application/mainwindow/OutlookFoldersChooser.h"
#include "application/mainwindow/PopupProgress.h"
#include "application/mainwindow/SettingsPagesAccess.h"
#include "application/mainwindow/StorageBrowser.h"
#include "application/mainwindow/VersionChooser.h"

namespace dialogs {

namespace {
// Every hook is a plain pointer that starts out null. Installing only stores it and nothing here
// ever deletes it, so the installed object has to outlive its installation or be uninstalled with
// null first.
OutlookFoldersChooser* outlookFoldersChooser = nullptr;
FileTypesChooser* fileTypesChooser = nullptr;
BackupListWatches* backupListWatches = nullptr;
SettingsPagesAccess* settingsPagesAccess = nullptr;
PopupProgress* popupProgress = nullptr;
VersionChooser* versionChooser = nullptr;
StorageBrowser* storageBrowser = nullptr;
}  // namespace

// A second install replaces the first with no stack kept. For example, installing A, then B, then
// null leaves no chooser at all, not A.
void installOutlookFoldersChooser(OutlookFoldersChooser* chooser) {
    outlookFoldersChooser = chooser;
}

// Null means none is installed, and every caller has to test for it.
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

void installStorageBrowser(StorageBrowser* browser) {
    storageBrowser = browser;
}

StorageBrowser* installedStorageBrowser() {
    return storageBrowser;
}

}  // namespace dialogs
