#pragma once
// The restore page: what the current target's storage holds for the current
// user, one row per stored item with its icon, name, check box and the time
// of its newest stored version. Checked rows are restored by the main
// window's Start command; a right click restores one item in a version
// chosen from a menu; a double click opens the folder chooser of a mail row
// or the storage browser of a file-system row.
#include <vector>

#include "operations/StoredItemEntry.h"
#include "platform_gui/ui/CDialog.h"
#include "prettyui/BackupItemsList.h"

namespace dialogs {

class CRestoreViewDialog : public CDialog, public PrettyUI::IBackupItemsListEvents {
public:
    static constexpr UINT IDD = 4115;
    static constexpr UINT IDC_RESTORE_LIST = 4116;

    CRestoreViewDialog();

    // One row, unchecked, dated with the entry's time.
    void AddRestoreItem(const StoredItemEntry& entry);
    // A row for every entry of `m_storedItems`, then sorted, with the column
    // texts applied again.
    void ShowStoredItems();
    // No rows, the list at the top, no entries.
    void ClearStoredItems();
    CString GetRestoreItemName(int row) const { return m_RestoreList.GetItemFullName(row); }
    void SetupColumns() { m_RestoreList.SetupColumns(); }
    void RefreshDates() { m_RestoreList.RefreshDates(); }

    // PrettyUI::IBackupItemsListEvents
    void OnItemDoubleClick(int row) override;
    void OnItemRightClick(int row) override;
    void OnItemChecked(int) override {}
    void OnItemUnchecked(int) override {}

    // The next showing scrolls the list to the top.
    bool m_resetScroll = true;
    // The name the drop target restores under, set when a drag starts.
    CString m_dropName;
    PrettyUI::CBackupItemsList m_RestoreList;
    // A chooser or the storage browser opened from here is on screen.
    bool m_busy = false;
    // The stored mail items' full paths, as last added.
    CString m_outlookFolders;
    CString m_oeFolders;
    // The last stored-items list, given by the main window once the list's
    // run has finished.
    std::vector<StoredItemEntry> m_storedItems;

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void OpenItem(int row);
    void ChooseMailFolders(int row, const CString& path, bool outlookExpress);
    void RestoreChosenVersion(int row);
    void ShowError(const CString& text);
    void OnShowWindow(bool shown);

public:
    // LVN_BEGINDRAG of the list: drags the row out to restore it where it
    // is dropped; mail, address book and file-type collection rows stay.
    void OnBeginDrag(int row);
};

}  // namespace dialogs
