/*
 * Fills the restore list from stored-item entries and handles the list's events. While rows are
 * added, the full paths of the Outlook and Outlook Express rows are remembered so the folder
 * chooser can offer those folders. A double click opens the mail folder chooser or the storage
 * browser. A right click either acts as a double click or asks for a version from a menu and
 * queues a restore of that one item. A drag start hands a file-system row to the drag-out code,
 * and `m_busy` is set around each of these modal steps.
 */
#include "application/mainwindow/RestoreViewDialog.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

#include "application/mainwindow/DragOut.h"
#include "application/mainwindow/ItemsListPage.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/OutlookFoldersChooser.h"
#include "application/mainwindow/StorageBrowser.h"
#include "devices/DeviceFactory.h"
#include "operations/BackupHandlerTranslator.h"
#include "operations/OperationQueue.h"
#include "operations/RestoreOperation.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/time/FileTime.h"
#include "prettyui/VersionMenu.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"

namespace dialogs {

namespace {

// Prefixes of the full names of mail rows; for the Outlook and Outlook Express rows the rest of
// the name holds the chosen folders.
constexpr char16_t kOutlook[] = u"///O/";
constexpr char16_t kOutlookExpress[] = u"///E/";
constexpr char16_t kOutlook97[] = u"///97/";
// Rows that are no files: nothing to hand to a file manager.
constexpr std::array<const char16_t*, 5> kNotDragged{kOutlook, kOutlookExpress, kOutlook97, u"///WAB/", u"///FTC/"};

// An exact, case-sensitive test of the whole text's start, one code unit at a time.
bool startsWith(const CString& text, const char16_t* prefix) {
    return text.view().starts_with(prefix);
}

// The version query's events reach the window, all but its end: the query is
// part of starting the restore, not a run of its own whose end the window
// would handle.
class QueryEvents : public Activity::BackupHandlerTranslator {
public:
    using BackupHandlerTranslator::BackupHandlerTranslator;
    // The empty override keeps the query's end from reaching the window; RestoreChosenVersion
    // calls EndVersionQuery itself once the menu has closed.
    void onFinished(AbstractOperation*) override {}
};

}  // namespace

CRestoreViewDialog::CRestoreViewDialog() : CDialog(IDD) {
    registerItemsListPage(IDD, IDC_RESTORE_LIST);
}

BOOL CRestoreViewDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // If subclassing fails, the requirement check stops here, before any member below is used.
    BRIMVEL_REQUIRE(m_RestoreList.SubclassDlgItem(IDC_RESTORE_LIST, this), "m_RestoreList.SubclassDlgItem");
    // From here on the list's double clicks and right clicks come to the handlers of this class.
    m_RestoreList.m_pEvents = this;
    // A storage may hold an item and items inside it; all are listed.
    m_RestoreList.m_bCheckNesting = false;
    return TRUE;
}

void CRestoreViewDialog::AddRestoreItem(const StoredItemEntry& entry) {
    // Only the last row of each mail kind is remembered; with two Outlook entries, the second
    // one's path is the one later offered by ChooseMailFolders.
    if (startsWith(entry.name, kOutlook)) m_outlookFolders = entry.name;
    if (startsWith(entry.name, kOutlookExpress)) m_oeFolders = entry.name;
    const BYTE kind = entry.isFile ? PrettyUI::CBackupItemsList::kFile : PrettyUI::CBackupItemsList::kFolderOrSpecial;
    // A row the list refuses is skipped. Otherwise the new row is the last one, because sorting
    // happens only after all rows are in, so `GetItemCount() - 1` is its index.
    if (!m_RestoreList.AddItemWithDate(entry.name, CTime(static_cast<time_t>(entry.time)), entry.icon, kind, true))
        return;
    m_RestoreList.SetItemCheck(m_RestoreList.GetItemCount() - 1, false);
}

void CRestoreViewDialog::ShowStoredItems() {
    for (const StoredItemEntry& entry : m_storedItems) AddRestoreItem(entry);
    // Sorting after every row is added keeps AddRestoreItem's last-row index right.
    m_RestoreList.SortItems();
    m_RestoreList.SetupColumns();
}

void CRestoreViewDialog::ClearStoredItems() {
    m_RestoreList.DeleteAllItems();
    m_RestoreList.ScrollToTop();
    // Clearing the entries too means a later ShowStoredItems shows nothing until the main window
    // hands over a new list.
    m_storedItems.clear();
}

void CRestoreViewDialog::OnItemDoubleClick(int row) {
    // A negative row is a click outside the rows; a row whose status is not 0 is ignored.
    if (row < 0 || m_RestoreList.GetItemStatus(row) != 0) return;
    try {
        OpenItem(row);
    } catch (const CEasyException& e) {
        ShowError(e.GetText(true));
    } catch (const std::exception& e) {
        ShowError(CString::fromUtf8(e.what()));
    }
}

void CRestoreViewDialog::OpenItem(int row) {
    const CString path = GetRestoreItemName(row);
    if (startsWith(path, kOutlook)) {
        ChooseMailFolders(row, path, false);
    } else if (startsWith(path, kOutlookExpress)) {
        ChooseMailFolders(row, path, true);
    } else if (startsWith(path, kOutlook97)) {
        ShowMessage(u"ErrOutlook97", CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, this);
    } else {
        // `m_busy` is true only while the browser is open; with no browser installed nothing
        // opens. If browse throws, ShowError clears the flag.
        m_busy = true;
        if (StorageBrowser* browser = installedStorageBrowser()) browser->browse(path, this);
        m_busy = false;
    }
}

void CRestoreViewDialog::ChooseMailFolders(int row, const CString& path, bool outlookExpress) {
    m_busy = true;
    using Mode = OutlookFoldersChooser::Mode;
    // A default Choice is Cancelled, so when no chooser is installed the row only ends up
    // unchecked.
    OutlookFoldersChooser::Choice choice;
    if (OutlookFoldersChooser* chooser = installedOutlookFoldersChooser()) {
        // Only the folders of the stored item's path are offered, and those of the row's current
        // name are preselected.
        choice = chooser->chooseFrom(outlookExpress ? Mode::OutlookExpress : Mode::Outlook,
                                     outlookExpress ? m_oeFolders : m_outlookFolders, path, this);
    }
    // A Chosen result with an empty path counts as a cancel: the name stays as it was and the row
    // is unchecked.
    if (choice.result == OutlookFoldersChooser::Choice::Result::Chosen && !choice.path.IsEmpty()) {
        m_RestoreList.SetItemName(row, choice.path);
        m_RestoreList.SetItemCheck(row, true);
    } else {
        m_RestoreList.SetItemCheck(row, false);
    }
    m_busy = false;
}

void CRestoreViewDialog::OnItemRightClick(int row) {
    if (row < 0) return;
    // The handler is the end of a list event: nothing may pass it into the
    // toolkit's loop.
    try {
        // When the profile keeps only one version there is nothing to choose, so a right click
        // behaves like a double click.
        if (settings::get<int>(settings::keys::MaxStoredVersions, settings::kCurrentUserProfile) == 1) {
            OnItemDoubleClick(row);
            return;
        }
        RestoreChosenVersion(row);
    } catch (const CEasyException& e) {
        ShowError(e.GetText(true));
    } catch (const std::exception& e) {
        ShowError(CString::fromUtf8(e.what()));
    }
}

void CRestoreViewDialog::RestoreChosenVersion(int row) {
    CMainDialog* main = GetMainDialog();
    if (!main) return;
    const CString path = GetRestoreItemName(row);
    PrettyUI::VersionChoice choice;
    QueryEvents queryEvents(main);
    const bool chosen = PrettyUI::ChooseVersionFromMenu(choice, path, &queryEvents);
    // Called whether or not a version was chosen, because QueryEvents never passes the query's end
    // to the window.
    main->EndVersionQuery();
    if (!chosen) return;
    m_RestoreList.SetItemCheck(row, true);
    const CString password = settings::get<CString>(settings::keys::Password, settings::kCurrentUserProfile);
    // Existing files are overwritten exactly when "Process Only New Files" is off.
    const bool overwrite = !settings::get<bool>(settings::keys::ProcessOnlyNewFiles, settings::kCurrentUserProfile);
    // Restores just this row's path at the chosen version, whose file time is turned into ticks.
    auto restore = std::make_unique<RestoreOperation>(CreateTargetDevice(), GetStorageUserName(),
                                                      std::vector<CString>{path}, password, overwrite,
                                                      static_cast<LONGLONG>(platform::fileTimeToTicks(choice.time)));
    restore->sink = main;
    std::vector<CString> rows;
    main->CollectSelectedItems(rows);
    // After release(), this function no longer deletes the operation; the queue is given the raw
    // pointer.
    queueOperation(restore.release());
    main->BeginOperationDisplay(true);
}

void CRestoreViewDialog::OnBeginDrag(int row) {
    m_busy = true;
    CMainDialog* main = GetMainDialog();
    // Only rows that exist are dragged; `m_busy` is still set and cleared for the others.
    if (main && row >= 0 && row < m_RestoreList.GetItemCount()) {
        const CString path = GetRestoreItemName(row);
        // A row whose name starts with any prefix in kNotDragged stays in place.
        const bool special = std::any_of(kNotDragged.begin(), kNotDragged.end(),
                                         [&](const char16_t* prefix) { return startsWith(path, prefix); });
        try {
            if (!special)
                DragStoredItem(main->GetSafeHwnd(), static_cast<WPARAM>(row), m_RestoreList.GetSafeHwnd(), path,
                               m_dropName);
        } catch (const CEasyException& e) {
            ShowError(e.GetText(true));
        }
    }
    m_busy = false;
}

void CRestoreViewDialog::ShowError(const CString& text) {
    // Clearing the flag before the modal message box means a failure inside a chooser or the
    // browser doesn't leave the page marked busy.
    m_busy = false;
    ShowMessage(text, CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
}

void CRestoreViewDialog::OnShowWindow(bool shown) {
    // `m_resetScroll` starts out true, so the first showing scrolls to the top; later showings
    // leave the scroll position alone until the flag is set again.
    if (!shown || !m_resetScroll) return;
    m_RestoreList.ScrollToTop();
    m_resetScroll = false;
}

BOOL CRestoreViewDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The shared items-list handling gets the first look, and a message it handles goes no
    // further.
    if (handleItemsListPageMessage(*this, m_RestoreList, message, lParam, result)) return TRUE;
    switch (message) {
        case WM_SHOWWINDOW:
            OnShowWindow(wParam != 0);
            return CDialog::OnWndMsg(message, wParam, lParam, result);
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Only LVN_BEGINDRAG from the restore list is handled here; every other notification
            // goes to the base.
            if (header->idFrom != IDC_RESTORE_LIST || header->code != LVN_BEGINDRAG)
                return CDialog::OnWndMsg(message, wParam, lParam, result);
            // `iItem` is the dragged row; a result of 0 with TRUE marks the notification as
            // handled.
            OnBeginDrag(reinterpret_cast<const NMLISTVIEW*>(lParam)->iItem);
            *result = 0;
            return TRUE;
        }
        default:
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

}  // namespace dialogs
