#include "application/pickers/AddItemChooser.h"

#include "application/pickers/AddNewItemDialog.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"

namespace dialogs {

namespace {
AddItemChooser* installed = nullptr;

// The folder the current user's backups go to; empty for a drive or an FTP
// server, which are not folders of the trees.
CString storageFolder() {
    if (settings::get<settings::backup_target_type>(settings::keys::BackupTargetType, settings::kCurrentUserProfile) !=
        settings::TARGET_NETWORK_SHARE)
        return CString();
    return settings::tools::GetTargetPath(settings::kCurrentUserProfile);
}
}  // namespace

void installAddItemChooser(AddItemChooser* chooser) {
    installed = chooser;
}

AddItemChooser* installedAddItemChooser() {
    return installed;
}

bool chooseItemsToAdd(std::vector<CString>& paths, std::vector<MailItemEntry>& entries) {
    if (installed) return installed->choose(paths, entries);
    std::vector<CString> chosen = paths;
    CAddNewItemDialog dialog;
    dialog.SetSelectedPaths(&chosen);
    dialog.SetStorageFolder(storageFolder());
    dialog.m_Entries = entries;
    if (dialog.DoModal() != IDOK) return false;
    paths = std::move(chosen);
    entries = dialog.m_Entries;
    return true;
}

}  // namespace dialogs
