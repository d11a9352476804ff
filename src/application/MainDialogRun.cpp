// The main window's runs: what the user chose in the current page's list.
#include <algorithm>
#include <string_view>

#include "MainDialog.h"

namespace dialogs {

namespace {

MailItemKind mailKindOf(const CString& path) {
    const std::u16string_view view = path.view();
    if (view.starts_with(u"///O/")) return MailItemKind::Outlook;
    if (view.starts_with(u"///E/")) return MailItemKind::MailStore;
    if (view.starts_with(u"///97/")) return MailItemKind::LegacyOutlookStore;
    return MailItemKind::None;
}

}  // namespace

void CMainDialog::CollectSelectedItems(std::vector<CString>& items) {
    items.clear();
    m_itemRows.clear();
    // The restore page's list comes with the restore page; until then only
    // the backup page has rows to run.
    if (m_currentPage == 0) m_tabs.m_BackupTab.CollectItems(m_itemRows, items);
}

void CMainDialog::GetBackupItems(std::vector<CString>& files, std::vector<MailItemEntry>& specials) const {
    const PrettyUI::CBackupItemsList& list = m_tabs.m_BackupTab.m_BackupList;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const CString path = list.GetItemFullName(row);
        const MailItemKind kind = mailKindOf(path);
        if (kind == MailItemKind::None) {
            if (list.IsItemChecked(row)) files.push_back(path);
            continue;
        }
        MailItemEntry entry;
        entry.name = list.GetItemText(row, 0);
        if (kind != MailItemKind::LegacyOutlookStore) entry.path = path;
        entry.checked = list.IsItemChecked(row) ? 1 : 0;
        // The row's own data is the list's record, which an int cannot carry;
        // the row index lets the caller find the row again.
        entry.listData = row;
        entry.kind = kind;
        specials.push_back(entry);
    }
    std::sort(files.begin(), files.end());
}

}  // namespace dialogs
