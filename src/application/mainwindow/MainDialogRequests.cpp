// The main window's requests from outside its own buttons: the immediate
// backup of the start-up, the backup of given paths the automation asks for,
// the restore into the place a drag of the restore page went, and the
// question whether to back everything up again.
#include <set>
#include <vector>

#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "application/program/ReportingFailures.h"
#include "backup/BackupItem.h"
#include "filesystem/FileTypeCatalogue.h"
#include "filesystem/FileTypeCollBackupItem.h"
#include "platform/com/Com.h"
#include "platform/messages/MessageBoxService.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "shared/StringUtils.h"

namespace dialogs {

namespace {

constexpr char16_t kFileTypes[] = u"///FTC/";
constexpr char16_t kOutlook[] = u"///O/";
constexpr char16_t kMailStore[] = u"///E/";

// The file-system paths of `paths` whose type the file-type collection backs
// up: none unless the collection is checked in the backup list. Extensions
// and paths compare exactly, as the collection's own walk does.
std::set<CString> typeBackedPaths(const std::vector<CString>& paths) {
    std::set<CString> backed;
    if (!IsItemInBackupList(kFileTypes)) return backed;
    const std::set<CString> extensions =
        ParseFileTypeList(settings::get<CString>(settings::keys::FileTypeList, settings::kCurrentUserProfile));
    for (const CString& path : paths) {
        if (!BackupItem::HasNoPrefix(path)) continue;
        const CString extension = ItemPath(path).getExtension();
        if (!extension.IsEmpty() && extensions.contains(extension)) backed.insert(path);
    }
    return backed;
}

}  // namespace

bool CMainDialog::OnRequestMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    switch (message) {
        case WM_START_BACKUP_NOW:
            *result = OnStartBackupNow();
            return true;
        case WM_MAKE_BACKUP:
            *result = OnMakeBackup(wParam);
            return true;
        case WM_RESTORE_TO_DROP_TARGET:
            *result = OnRestoreToDropTarget(wParam);
            return true;
        case WM_ASK_BACKUP_ALL:
            *result = OnAskBackupAll();
            return true;
        case WM_SHOW_WIZARD:
            *result = OnShowWizard();
            return true;
        case WM_SHOW_WIZARD_FOR_ITEM:
            *result = OnShowWizardForItem();
            return true;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return false;
            if (LOWORD(wParam) == IDC_WIZARD || LOWORD(wParam) == ID_START_WIZARD) {
                OnWizardCommand();
                *result = 0;
                return true;
            }
            if (LOWORD(wParam) == IDC_ADD_ITEM) {
                OnAddItemsCommand();
                *result = 0;
                return true;
            }
            return false;
        default:
            return false;
    }
}

LRESULT CMainDialog::OnStartBackupNow() {
    WaitForRunsEnded();
    m_runTrigger = 2;
    OnStart();
    return 0;
}

LRESULT CMainDialog::OnMakeBackup(WPARAM wParam) {
    ShowMainWindow();
    if (m_currentPage != 0) m_tabs.SelectTab(0);
    if (!::GetActiveWindow()) {
        ShowWindow(SW_RESTORE);
        ::SetForegroundWindow(m_hWnd);
    }
    const auto* text = reinterpret_cast<const char16_t*>(wParam);
    if (!text) return 0;
    std::vector<CString> pieces;
    tokenize(CString(text), u'|', pieces);
    // An empty piece names no item.
    std::erase_if(pieces, [](const CString& piece) { return piece.IsEmpty(); });
    if (pieces.empty()) return 0;
    m_runTrigger = 0;
    // The file manager's first backup lets the user choose where it goes, as
    // the window's Start does.
    if (!FirstTargetChosen()) return 0;
    reportingFailures([&] {
        for (CString& piece : pieces) piece = Util::ExpandPathTokens(piece);
        BackupPaths(std::move(pieces));
    });
    return 0;
}

void CMainDialog::BackupPaths(std::vector<CString> paths) {
    std::set<CString> typeBacked = typeBackedPaths(paths);
    m_itemRows.clear();
    const PrettyUI::CBackupItemsList& list = m_tabs.m_BackupTab.m_BackupList;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const CString rowPath = list.GetItemFullName(row);
        if (BackupItem::HasNoPrefix(rowPath)) {
            const ItemPath item(rowPath);
            const bool checked = list.IsItemChecked(row);
            for (const CString& path : paths) {
                if (!BackupItem::HasNoPrefix(path)) continue;
                if (ItemPath(path) == item) {
                    m_itemRows[path] = row;
                    if (checked) typeBacked.erase(path);
                    break;
                }
                if (checked && item.contains(ItemPath(path))) typeBacked.erase(path);
            }
            continue;
        }
        for (const char16_t* prefix : {kOutlook, kMailStore}) {
            if (!startsWith(rowPath, prefix)) continue;
            for (CString& path : paths) {
                if (startsWith(path, prefix)) {
                    // A request can name a mail item only by its prefix (it
                    // splits at "|"): the item runs with its row's folders.
                    if (path == prefix) path = rowPath;
                    m_itemRows[path] = row;
                    break;
                }
            }
        }
    }
    bool replaced = false;
    for (CString& path : paths) {
        if (!typeBacked.contains(path)) continue;
        path = FileTypeCollBackupItem::makeTypePath(path);
        replaced = true;
    }
    if (replaced) paths.push_back(FileTypeCollBackupItem::makeTypePath(CString()));
    if (m_currentPage != 0) {
        m_tabs.SelectTab(0);
        m_tabs.Invalidate(TRUE);
    }
    RunOperation(paths, true, CString());
}

LRESULT CMainDialog::OnRestoreToDropTarget(WPARAM row) {
    if (!::GetActiveWindow()) {
        ShowWindow(SW_RESTORE);
        ::SetForegroundWindow(m_hWnd);
    }
    ClearProgressEntries();
    CRestoreViewDialog& page = m_tabs.m_RestoreTab;
    if (row >= static_cast<WPARAM>(page.m_RestoreList.GetItemCount())) return E_FAIL;
    // Without a staged place the restore would go back over the originals.
    if (page.m_dropName.IsEmpty()) return E_FAIL;
    const int index = static_cast<int>(row);
    try {
        const CString item = page.GetRestoreItemName(index);
        m_itemRows.clear();
        m_itemRows[item] = index;
        // Every drag stages its item: the destination is the staged path,
        // which the drag hands on once the restore has filled it.
        const bool queued = RunOperation({item}, true, page.m_dropName);
        services_.waitOperationsDone();
        return queued ? S_OK : E_FAIL;
    } catch (const CEasyException& e) {
        ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
    } catch (const std::exception& e) {
        ShowMessage(CString::fromUtf8(e.what()), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
    }
    return E_FAIL;
}

LRESULT CMainDialog::OnAskBackupAll() {
    const PrettyUI::CBackupItemsList& list = m_tabs.m_BackupTab.m_BackupList;
    bool found = false;
    for (int row = 0; row < list.GetItemCount() && !found; ++row)
        found = startsWith(list.GetItemFullName(row), kFileTypes) && list.IsItemChecked(row);
    if (!found) return 0;
    if (m_currentPage != 0) m_tabs.SelectTab(0);
    if (ShowMessage(u"AskUserBackupAll", CString(), MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, true, this) ==
        MSG_RESULT_FIRST)
        OnStart();
    return 0;
}

}  // namespace dialogs
