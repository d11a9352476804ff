#pragma once
// The backup page: the current user's backup list in the skinned items list.
// It rebuilds the rows from the profile with the entries every list carries
// and the installation's config.ini additions, writes them back, and opens
// the choosers behind the special rows (Outlook and Outlook Express folders,
// default file types).
#include <list>
#include <set>

#include "platform_gui/ui/CDialog.h"
#include "prettyui/BackupItemsList.h"
#include "settings/SettingsTools.h"

namespace dialogs {

class CBackupViewDialog : public CDialog, public PrettyUI::IBackupItemsListEvents {
public:
    static constexpr UINT IDD = 4113;
    static constexpr UINT IDC_BACKUP_LIST = 4114;

    CBackupViewDialog();

    // Adds one row (unchecked, no backup yet); with `save` the list is
    // written too. False when the list did not take the row; a path with
    // "|" or a name the profile cannot hold is refused with a message.
    bool AddItem(const CString& path, bool save);
    // Rebuilds every row from the profile. Until a rebuild has completed the
    // list is never written back, so a half-built list cannot replace the
    // stored one.
    void LoadList();
    // Writes every row to the profile; does nothing until a LoadList has
    // completed.
    void SaveList();
    void EditItem(int row);
    // The delete command: checked file-system rows go, except My Documents
    // and the installation's own items.
    void RemoveCheckedItems();
    int GetCheckedCount() const;
    int GetItemCount() const { return m_BackupList.GetItemCount(); }

    void SetupColumns() { m_BackupList.SetupColumns(); }
    void CollectItems(std::map<CString, int>& rows, std::vector<CString>& paths) const {
        m_BackupList.CollectItems(rows, paths);
    }
    void SetItemCheck(int row, bool checked) { m_BackupList.SetItemCheck(row, checked); }
    void SetItemBackupDate(int row, CTime time) { m_BackupList.SetItemBackupDate(row, time); }
    void RefreshDates() { m_BackupList.RefreshDates(); }
    std::vector<int> CheckUnbackedItems() const { return m_BackupList.CheckUnbackedItems(); }

    // The fixed entries: My Documents, the default file types, and the mail
    // rows of the mail programs that are there.
    static void AddFixedItems(std::list<settings::tools::BackupListEntry>& entries);
    // Drops the special entries config.ini disables and adds its own items.
    void ApplyConfigIniItems(std::list<settings::tools::BackupListEntry>& entries);

    // PrettyUI::IBackupItemsListEvents
    void OnItemDoubleClick(int row) override;
    void OnItemRightClick(int row) override;
    void OnItemChecked(int row) override;
    void OnItemUnchecked(int row) override;

    bool m_editing = false;
    PrettyUI::CBackupItemsList m_BackupList;
    // config.ini's "Custom Items" as last loaded; compared exactly.
    std::set<CString> m_customItems;

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void EditMailFolders(int row, const CString& path, bool outlookExpress);
    void EditFileTypes(int row, const CString& path);

    bool m_loaded = false;
};

}  // namespace dialogs
