// The main window's backup wizard and its add-item command: both hand the
// backup list to a dialog and apply what the user chose to the list.
#include <algorithm>
#include <set>
#include <vector>

#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/SettingsPagesAccess.h"
#include "application/pickers/AddItemChooser.h"
#include "application/program/PrivateMessages.h"
#include "application/program/ReportingFailures.h"
#include "application/wizard/WizardData.h"
#include "application/wizard/WizardRunner.h"
#include "settings/SettingsKeys.h"
#include "shared/ItemPath.h"
#include "shared/StringUtils.h"

namespace dialogs {

// Set while RunWizard runs; a second call in that time returns at once.
bool g_wizardRunning = false;

namespace {

// Rows whose full name starts with this prefix are left out of OnAddItemsCommand's lists and left
// as they are.
constexpr char16_t kFileTypes[] = u"///FTC/";

// Holds a mark for as long as it lives, however its scope is left.
class ScopedMark {
public:
    // Sets the mark on creation and clears it on destruction; with copying removed, only one
    // object ever clears it.
    explicit ScopedMark(bool& mark) : mark_(mark) { mark_ = true; }
    ~ScopedMark() { mark_ = false; }
    ScopedMark(const ScopedMark&) = delete;
    ScopedMark& operator=(const ScopedMark&) = delete;

private:
    bool& mark_;
};

// Keeps the list locked for as long as it lives.
class ScopedListLock {
public:
    // Locks on creation and unlocks on destruction; with copying removed, only one object ever
    // unlocks.
    explicit ScopedListLock(PrettyUI::CBackupItemsList& list) : list_(list) { list_.SetLocked(true); }
    ~ScopedListLock() { list_.SetLocked(false); }
    ScopedListLock(const ScopedListLock&) = delete;
    ScopedListLock& operator=(const ScopedListLock&) = delete;

private:
    PrettyUI::CBackupItemsList& list_;
};

// The row whose item path equals `path`; -1 when none does.
int rowOfPath(const PrettyUI::CBackupItemsList& list, const CString& path) {
    // Both sides are compared as ItemPath rather than as raw strings.
    const ItemPath wanted(path);
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (ItemPath(list.GetItemFullName(row)) == wanted) return row;
    return -1;
}

// Adds `path` to the backup page and checks its row; false when the list
// does not take it.
bool addChecked(CBackupViewDialog& page, const CString& path, bool save) {
    if (!page.AddItem(path, save)) return false;
    // The list holds the path as it normalised it.
    const int row = page.m_BackupList.FindItem(ItemPath(path).normalized().str(), true);
    // Only a row found for the path is checked; the result says whether the path now has a row.
    if (row >= 0) page.m_BackupList.SetItemCheck(row, true);
    return row >= 0;
}

}  // namespace

LRESULT CMainDialog::OnShowWizard() {
    reportingFailures([this] { RunWizard(); });
    return 0;
}

// ShowMainWindow brings an invisible program into view before the wizard opens.
LRESULT CMainDialog::OnShowWizardForItem() {
    ShowMainWindow();
    reportingFailures([this] { RunWizard(); });
    return 0;
}

void CMainDialog::OnWizardCommand() {
    reportingFailures([this] { RunWizard(); });
}

void CMainDialog::RunWizard() {
    // Refuses while a wizard is already open or a non-scan operation is pending.
    if (g_wizardRunning || services_.nonScanOperationPending()) return;
    // Cleared on every way out, so one failure does not end the wizard for
    // the rest of the run.
    const ScopedMark running(g_wizardRunning);
    // The pages' current settings are saved first, so data.Load reads what the user sees.
    SaveUserSettings();
    Wizard::WizardData data;
    data.Load(settings::kCurrentUserProfile);
    Wizard::WizardData edited;
    // Only a result of 1 applies the edits; any other answer leaves settings and list untouched.
    if (runBackupWizard(data, edited) != 1) return;
    edited.Save();
    SettingsPagesAccess* pages = installedSettingsPagesAccess();
    if (pages) pages->ShowFirstPage();
    m_tabs.SelectTab(0);
    Invalidate(TRUE);
    ReloadSettingsPages();
    m_tabs.m_BackupTab.SetupColumns();
    if (pages) pages->MarkUserListOutdated();
    // Items go in after the pages reload; the old password, loaded before the wizard opened, is
    // what ChangeStoragePassword is given.
    ApplyWizardItems(edited.paths, edited.mailItems);
    if (edited.password != data.password) ChangeStoragePassword(data.password);
    OnStart();
}

// Example: with mail rows at rows 2 and 5 and two entries, entry 0 goes to row 2 and entry 1 to
// row 5. Extra entries, or mail rows beyond the entries, stay unchecked.
void CMainDialog::ApplyWizardItems(const std::vector<CString>& paths, const std::vector<MailItemEntry>& mailItems) {
    CBackupViewDialog& page = m_tabs.m_BackupTab;
    PrettyUI::CBackupItemsList& list = page.m_BackupList;
    // Every row is unchecked first, so only the wizard's choices end up checked.
    for (int row = 0; row < list.GetItemCount(); ++row) list.SetItemCheck(row, false);
    size_t next = 0;
    for (int row = 0; row < list.GetItemCount() && next < mailItems.size(); ++row) {
        if (MailItemKindOf(list.GetItemFullName(row)) == MailItemKind::None) continue;
        const MailItemEntry& entry = mailItems[next++];
        list.SetItemCheck(row, entry.checked != 0);
        if (!entry.path.IsEmpty()) list.SetItemName(row, entry.path);
    }
    ClearProgressEntries();
    // Paths already listed are checked again; the others are added, checked and saved.
    for (const CString& path : paths) {
        const int row = rowOfPath(list, path);
        if (row >= 0)
            list.SetItemCheck(row, true);
        else
            addChecked(page, path, true);
    }
    list.SortItems();
    page.SaveList();
}

void CMainDialog::OnAddItemsCommand() {
    PrettyUI::CBackupItemsList& list = m_tabs.m_BackupTab.m_BackupList;
    // Unlocked whatever the dialog answers, also when something throws.
    const ScopedListLock locked(list);
    std::set<int> checkedRows;
    std::vector<MailItemEntry> entries;
    std::vector<int> mailRows;
    std::vector<CString> paths;
    // Rows are walked from last to first, so entries and mailRows come in descending row order and
    // pair up by index.
    for (int row = list.GetItemCount() - 1; row >= 0; --row) {
        const CString path = list.GetItemFullName(row);
        if (startsWith(path, kFileTypes)) continue;
        const bool checked = list.IsItemChecked(row);
        if (checked) checkedRows.insert(row);
        const MailItemKind kind = MailItemKindOf(path);
        if (kind != MailItemKind::None) {
            MailItemEntry entry;
            entry.name = list.GetItemText(row, 0);
            if (kind != MailItemKind::LegacyOutlookStore) entry.path = path;
            entry.checked = checked ? 1 : 0;
            entry.listData = row;
            entry.kind = kind;
            entries.push_back(entry);
            mailRows.push_back(row);
        } else if (checked) {
            paths.push_back(path);
        }
    }
    // Sorted in descending order before the dialog sees them.
    std::sort(paths.begin(), paths.end(), [](const CString& a, const CString& b) { return b.view() < a.view(); });
    reportingFailures([&] {
        if (chooseItemsToAdd(paths, entries)) ApplyAddedItems(paths, entries, mailRows, std::move(checkedRows));
    });
}

// Any row checked before that the dialog does not name again ends unchecked.
void CMainDialog::ApplyAddedItems(const std::vector<CString>& paths, const std::vector<MailItemEntry>& entries,
                                  const std::vector<int>& mailRows, std::set<int> checkedRows) {
    CBackupViewDialog& page = m_tabs.m_BackupTab;
    PrettyUI::CBackupItemsList& list = page.m_BackupList;
    for (size_t j = 0; j < entries.size() && j < mailRows.size(); ++j) {
        const MailItemEntry& entry = entries[j];
        const int row = mailRows[j];
        checkedRows.erase(row);
        list.SetItemCheck(row, entry.checked != 0);
        const bool named = entry.kind == MailItemKind::Outlook || entry.kind == MailItemKind::MailStore;
        if (named && !entry.path.IsEmpty()) list.SetItemName(row, entry.path);
    }
    ClearProgressEntries();
    std::vector<CString> added;
    for (const CString& path : paths) {
        const int row = rowOfPath(list, path);
        if (row < 0) {
            added.push_back(path);
            continue;
        }
        list.SetItemCheck(row, true);
        checkedRows.erase(row);
    }
    for (const int row : checkedRows) list.SetItemCheck(row, false);
    // New paths are added only after every change made by row number, so adding rows cannot move
    // the rows still being changed.
    for (const CString& path : added) addChecked(page, path, false);
    list.SortItems();
    page.SaveList();
}

}  // namespace dialogs
