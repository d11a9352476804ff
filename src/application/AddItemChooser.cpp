/*
 * Picks the items to add to the backup list. An installed chooser handles it when one is set;
 * otherwise the add-item dialog runs modally.
 */
#include "AddItemChooser.h"

#include "AddNewItemDialog.h"

namespace dialogs {

namespace {
AddItemChooser* installed = nullptr;
}

void installAddItemChooser(AddItemChooser* chooser) {
    installed = chooser;
}

AddItemChooser* installedAddItemChooser() {
    return installed;
}

bool chooseItemsToAdd(std::vector<CString>& paths, std::vector<MailItemEntry>& entries) {
    if (installed) return installed->choose(paths, entries);
    // The dialog edits copies, so a cancelled dialog leaves the caller's paths and entries
    // unchanged.
    std::vector<CString> chosen = paths;
    CAddNewItemDialog dialog;
    dialog.SetSelectedPaths(&chosen);
    dialog.m_Entries = entries;
    if (dialog.DoModal() != IDOK) return false;
    paths = std::move(chosen);
    entries = dialog.m_Entries;
    return true;
}

}  // namespace dialogs
