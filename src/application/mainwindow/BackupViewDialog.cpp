/*
 * Shows and edits the current user's backup list. LoadList rebuilds the rows from the stored
 * entries, adds the fixed entries, applies config.ini's settings, and swaps each special prefix
 * for the full text kept under its settings key. SaveList reverses that: it stores the bare prefix
 * and writes the full text back to the key. The folder and file-type selections of the special
 * rows come from installed chooser objects, and their results also update the installed watches
 * when there are any. m_loaded blocks writes until a rebuild has completed, and m_editing makes
 * check notifications that arrive during an edit return at once.
 */
#include "application/mainwindow/BackupViewDialog.h"

#include <algorithm>
#include <stdexcept>

#include "application/mainwindow/BackupListWatches.h"
#include "application/mainwindow/FileTypesChooser.h"
#include "application/mainwindow/ItemsListPage.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/OutlookFoldersChooser.h"
#include "application/program/PrivateMessages.h"
#include "backup/BackupItem.h"
#include "express/StoreNamespace.h"
#include "outlook/OutlookInstallation.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/ConfigIni.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "shared/FileFinder.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"

namespace dialogs {

namespace {

using settings::tools::BackupListEntry;

constexpr char16_t kMyDocuments[] = u"%USERPROFILE%";
// Special rows are stored as these bare prefixes; the row's full text (prefix plus its selection)
// lives under a current-user settings key.
constexpr char16_t kOutlook[] = u"///O/";
constexpr char16_t kOutlook97[] = u"///97/";
constexpr char16_t kOutlookExpress[] = u"///E/";
constexpr char16_t kAddressBook[] = u"///WAB/";
constexpr char16_t kFileTypes[] = u"///FTC/";

// A case-sensitive prefix match, unlike samePath.
bool startsWith(const CString& text, const char16_t* prefix) {
    return text.view().starts_with(prefix);
}

// The special entries of the fixed set compare without regard to A-Z case.
bool samePath(const CString& a, const char16_t* b) {
    return a.CompareNoCase(b) == 0;
}

bool absent(const std::list<BackupListEntry>& entries, const char16_t* path) {
    return std::none_of(entries.begin(), entries.end(),
                        [path](const BackupListEntry& e) { return samePath(e.path, path); });
}

// New entries go in unchecked with backup time 0, and a path already present in any letter case is
// not added again.
void appendIfAbsent(std::list<BackupListEntry>& entries, const char16_t* path) {
    if (absent(entries, path)) entries.push_back(BackupListEntry{path, false, 0});
}

// Drops every entry that matches regardless of case, not only the first.
void removeAll(std::list<BackupListEntry>& entries, const char16_t* path) {
    entries.remove_if([path](const BackupListEntry& e) { return samePath(e.path, path); });
}

// A name read from the file system with bytes that are not UTF-8 carries
// them as U+DC80 to U+DCFF; the profile's XML cannot hold those.
bool hasUndecodableBytes(const CString& path) {
    return std::any_of(path.view().begin(), path.view().end(), [](char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; });
}

CString currentUserText(const char16_t* key) {
    return settings::get<CString>(key, settings::kCurrentUserProfile);
}

void setCurrentUserText(const char16_t* key, const CString& value) {
    settings::set<CString>(key, value, settings::kCurrentUserProfile);
}

// The shell's small icon of a file-system path; none when it has none. The
// list's pictures are 16 pixels square, and a large icon shrunk to them loses
// lines of its drawing (a folder its tab). The second request goes by the
// attributes alone. A network path is read first: one that cannot be read
// gets no icon, so the shell is never asked about a share that is not there.
HICON smallIcon(const CString& path) {
    // Stays 0 for a local path; only the second, attribute-based request uses it.
    DWORD attributes = 0;
    if (Util::IsUncText(path)) {
        try {
            // A share that cannot be read throws here, and the path then gets no icon.
            attributes = Util::FileFinder(path).data.dwFileAttributes;
        } catch (const CEasyException&) {
            return nullptr;
        }
    }
    const CString system = ItemPath(path).toSystemPath().str();
    SHFILEINFOW info;
    // An icon from SHGFI_ICON belongs to the caller; AddItem destroys it once the row has been
    // added.
    if (SHGetFileInfoW(system, 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON) && info.hIcon) return info.hIcon;
    // Cleared so a partly filled result of the first request cannot leak into the second.
    info = SHFILEINFOW();
    if (SHGetFileInfoW(system, attributes, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
        return info.hIcon;
    return nullptr;
}

// May be null; every caller checks before use.
BackupListWatches* watches() {
    return installedBackupListWatches();
}

}  // namespace

CBackupViewDialog::CBackupViewDialog() : CDialog(IDD) {
    registerItemsListPage(IDD, IDC_BACKUP_LIST);
}

BOOL CBackupViewDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The list control is subclassed first so that its events come back to this page.
    BRIMVEL_REQUIRE(m_BackupList.SubclassDlgItem(IDC_BACKUP_LIST, this), "m_BackupList.SubclassDlgItem");
    m_BackupList.m_pEvents = this;
    return TRUE;
}

bool CBackupViewDialog::AddItem(const CString& path, bool save) {
    const CString normalized = ItemPath(path).normalized().str();
    // Rows with a special prefix skip the character checks and get no icon.
    const bool fileSystemPath = BackupItem::HasNoPrefix(normalized);
    if (fileSystemPath && (normalized.Find(u'|') >= 0 || hasUndecodableBytes(normalized))) {
        // The bar check wins when both apply: "C:/a|b" with an unstorable byte still reports
        // ErrPathHasBar.
        const char16_t* key = normalized.Find(u'|') >= 0 ? u"ErrPathHasBar" : u"ErrPathNotStorable";
        ShowMessage(key, ExpandPathVariables(normalized), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, this);
        return false;
    }
    HICON icon = fileSystemPath ? smallIcon(normalized) : nullptr;
    const bool added =
        m_BackupList.AddItemChecked(normalized, icon, PrettyUI::CBackupItemsList::kFolderOrSpecial, false);
    if (save) SaveList();
    // Destroyed only after AddItemChecked has run, since the row is given the handle.
    if (icon) DestroyIcon(icon);
    return added;
}

void CBackupViewDialog::LoadList() {
    // Any SaveList that runs during the rebuild does nothing.
    m_loaded = false;
    m_BackupList.DeleteAllItems();
    std::list<BackupListEntry> entries;
    settings::tools::LoadBackupList(entries, settings::kCurrentUserProfile);
    // Fixed entries come before config.ini so that config.ini can still disable them.
    AddFixedItems(entries);
    ApplyConfigIniItems(entries);
    m_BackupList.SetLocked(true);
    for (const BackupListEntry& entry : entries) {
        CString path = entry.path;
        // Only the kOutlook, kOutlookExpress and kFileTypes rows have stored full text; kOutlook97
        // keeps its bare prefix.
        const char16_t* fullKey = path == kOutlook          ? settings::keys::OutlookFolders
                                  : path == kOutlookExpress ? settings::keys::OExpressFolders
                                  : path == kFileTypes      ? settings::keys::FileTypeList
                                                            : nullptr;
        if (fullKey) {
            const CString full = currentUserText(fullKey);
            // An empty setting leaves the row showing the bare prefix.
            if (!full.IsEmpty()) path = full;
        }
        // A refused path is skipped so that the "last row" below is never another entry's.
        if (!AddItem(path, false)) continue;
        // Sorting waits until after the loop, so the row just added is taken to be the last one.
        const int last = m_BackupList.GetItemCount() - 1;
        // The stored time is in seconds; a new entry's 0 gives the epoch.
        m_BackupList.SetItemBackupDate(last, CTime(static_cast<time_t>(entry.time)));
        m_BackupList.SetItemCheck(last, entry.checked);
    }
    m_BackupList.SetLocked(false);
    m_BackupList.SortItems();
    m_loaded = true;
}

void CBackupViewDialog::AddFixedItems(std::list<BackupListEntry>& entries) {
    // These two are added on every load. The kOutlookExpress row is added only when the store
    // namespace is there, and it is never removed here.
    appendIfAbsent(entries, kMyDocuments);
    appendIfAbsent(entries, kFileTypes);
    if (OutlookX::IsStoreNamespaceAvailable()) appendIfAbsent(entries, kOutlookExpress);
    // Exactly one mail row kind stays: none without the mail program, only kOutlook97 with the old
    // version, otherwise only kOutlook.
    try {
        if (!IsOutlookInstalled()) {
            removeAll(entries, kOutlook97);
            removeAll(entries, kOutlook);
        } else if (IsOutlook97Installed()) {
            removeAll(entries, kOutlook);
            appendIfAbsent(entries, kOutlook97);
        } else {
            removeAll(entries, kOutlook97);
            appendIfAbsent(entries, kOutlook);
        }
    } catch (...) {
        // Any detection error, of any type, reaches the caller as this one runtime_error.
        throw std::runtime_error("Exception caught during Outlook detection, please contact support.");
    }
}

void CBackupViewDialog::ApplyConfigIniItems(std::list<BackupListEntry>& entries) {
    static const struct {
        const char16_t* path;
        const char16_t* key;
    } specials[] = {
        {kOutlook, u"Outlook"},          {kOutlook97, u"Outlook"},        {kOutlookExpress, u"Outlook Express"},
        {kAddressBook, u"Address Book"}, {kMyDocuments, u"My Documents"}, {kFileTypes, u"Default file types"},
    };
    // A special entry stays only when its config.ini value, which defaults to "Enabled", reads
    // "Enabled" in any case; kOutlook and kOutlook97 share the "Outlook" key.
    entries.remove_if([](const BackupListEntry& entry) {
        for (const auto& special : specials) {
            if (entry.path == special.path)
                return readConfigIniString(u"Special Items", special.key, u"Enabled").CompareNoCase(u"Enabled") != 0;
        }
        return false;
    });
    std::vector<CString> lines;
    readConfigIniSection(u"Custom Items", lines);
    // Rebuilt on every load, so items dropped from config.ini lose their protection.
    m_customItems.clear();
    for (const CString& line : lines) {
        const CString path = ItemPath(line).normalized().str();
        // An exact comparison, unlike the case-insensitive one used for the fixed set.
        const bool listed =
            std::any_of(entries.begin(), entries.end(), [&path](const BackupListEntry& e) { return e.path == path; });
        if (!listed) entries.push_back(BackupListEntry{path, false, 0});
        // Recorded even when the entry was already in the list, so RemoveCheckedItems never
        // deletes it.
        m_customItems.insert(path);
    }
}

void CBackupViewDialog::SaveList() {
    if (!m_loaded) return;
    std::list<BackupListEntry> entries;
    for (int row = 0; row < m_BackupList.GetItemCount(); ++row) {
        const CString full = m_BackupList.GetItemFullName(row);
        CString stored = full;
        // Example: a row "///FTC/doc|xls" is stored as "///FTC/", and the whole text goes to
        // FileTypeList.
        if (startsWith(full, kOutlook)) {
            stored = kOutlook;
            setCurrentUserText(settings::keys::OutlookFolders, full);
        } else if (startsWith(full, kOutlook97)) {
            // kOutlook97 has no settings key, so only its prefix is kept.
            stored = kOutlook97;
        } else if (startsWith(full, kOutlookExpress)) {
            stored = kOutlookExpress;
            setCurrentUserText(settings::keys::OExpressFolders, full);
        } else if (startsWith(full, kFileTypes)) {
            stored = kFileTypes;
            setCurrentUserText(settings::keys::FileTypeList, full);
        }
        // The backup date is stored as time_t seconds, which LoadList reads back.
        entries.push_back(BackupListEntry{stored, m_BackupList.IsItemChecked(row),
                                          static_cast<int64_t>(m_BackupList.GetItemBackupDate(row).GetTime())});
    }
    settings::tools::SaveBackupList(entries);
}

void CBackupViewDialog::EditItem(int row) {
    const CString path = m_BackupList.GetItemFullName(row);
    // File-system rows fall through every branch and are not edited.
    if (startsWith(path, kOutlook)) {
        EditMailFolders(row, path, false);
    } else if (startsWith(path, kOutlookExpress)) {
        EditMailFolders(row, path, true);
    } else if (startsWith(path, kOutlook97)) {
        ShowMessage(u"ErrOutlook97", CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, this);
    } else if (startsWith(path, kFileTypes)) {
        EditFileTypes(row, path);
    }
}

void CBackupViewDialog::EditMailFolders(int row, const CString& path, bool outlookExpress) {
    // Set for the whole edit so that any OnItemChecked that arrives meanwhile returns at once.
    m_editing = true;
    OutlookFoldersChooser::Choice choice;
    if (OutlookFoldersChooser* chooser = installedOutlookFoldersChooser()) {
        choice = chooser->choose(
            outlookExpress ? OutlookFoldersChooser::Mode::OutlookExpress : OutlookFoldersChooser::Mode::Outlook, path,
            this);
    }
    using Result = OutlookFoldersChooser::Choice::Result;
    if (choice.result == Result::Chosen && !choice.path.IsEmpty()) {
        const CString& text = choice.path;
        m_BackupList.SetItemName(row, text);
        m_BackupList.SetItemCheck(row, true);
        if (!outlookExpress) {
            // A choice that is only the bare prefix selects no folders, so the row is unchecked
            // again.
            if (text == kOutlook) m_BackupList.SetItemCheck(row, false);
            setCurrentUserText(settings::keys::OutlookFolders, text);
            if (watches()) watches()->updateOutlookMonitor(text);
        } else {
            setCurrentUserText(settings::keys::OExpressFolders, text);
            if (text == kOutlookExpress) m_BackupList.SetItemCheck(row, false);
            if (watches()) watches()->updateOutlookExpressMonitor(text);
        }
    } else if (choice.result != Result::Unavailable) {
        m_BackupList.SetItemCheck(row, false);
    }
    m_editing = false;
}

void CBackupViewDialog::EditFileTypes(int row, const CString& path) {
    m_editing = true;
    std::optional<CString> extensions;
    // Mid(7) drops the seven characters of "///FTC/", so the chooser sees only the extension
    // groups.
    if (FileTypesChooser* chooser = installedFileTypesChooser()) extensions = chooser->choose(path.Mid(7), this);
    if (extensions) {
        const CString full = CString(kFileTypes) + *extensions;
        // Choosing no extensions keeps the bare prefix as the name and leaves the row unchecked.
        m_BackupList.SetItemCheck(row, !extensions->IsEmpty());
        m_BackupList.SetItemName(row, full);
        setCurrentUserText(settings::keys::FileTypeList, full);
    } else {
        m_BackupList.SetItemCheck(row, false);
    }
    m_editing = false;
    // Fed from the stored setting, so after Cancel the watch keeps the previous selection.
    if (watches()) watches()->updateFileTypeMonitor(currentUserText(settings::keys::FileTypeList));
    const bool realtime = settings::get<settings::backupmode>(
                              settings::keys::BackupMode, settings::kCurrentUserProfile) == settings::BACKUP_REALTIME;
    // Only a real-time mode with a non-empty choice asks the main window, synchronously, to back
    // up everything.
    if (realtime && extensions && !extensions->IsEmpty()) {
        if (CMainDialog* main = GetMainDialog(); main && main->GetSafeHwnd())
            main->SendMessage(WM_ASK_BACKUP_ALL, 0, 0);
    }
}

void CBackupViewDialog::RemoveCheckedItems() {
    std::vector<int> rows;
    for (int row = 0; row < m_BackupList.GetItemCount(); ++row) {
        const CString path = m_BackupList.GetItemFullName(row);
        // Special rows, My Documents and config.ini's items are never removed, checked or not.
        if (BackupItem::HasNoPrefix(path) && path != kMyDocuments && !m_customItems.contains(path) &&
            m_BackupList.IsItemChecked(row)) {
            rows.push_back(row);
        }
    }
    // Removing from the highest index down keeps the lower indexes that are still waiting valid.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) m_BackupList.RemoveItem(*row);
    m_BackupList.CheckUnbackedItemsWhenIdle();
    SaveList();
}

int CBackupViewDialog::GetCheckedCount() const {
    std::map<CString, int> rows;
    std::vector<CString> paths;
    // The count is the number of paths CollectItems returns; the row map is not used.
    m_BackupList.CollectItems(rows, paths);
    return static_cast<int>(paths.size());
}

void CBackupViewDialog::OnItemDoubleClick(int row) {
    EditItem(row);
}

void CBackupViewDialog::OnItemRightClick(int row) {
    EditItem(row);
}

void CBackupViewDialog::OnItemChecked(int row) {
    // Check changes made by an edit in progress, and notifications with no row (-1), are ignored.
    if (m_editing || row < 0) return;
    const CString path = m_BackupList.GetItemFullName(row);
    // Only rows that have a chooser open one; kOutlook97 and file-system rows do not.
    if (!startsWith(path, kOutlook) && !startsWith(path, kOutlookExpress) && !startsWith(path, kFileTypes)) return;
    try {
        EditItem(row);
    } catch (const CEasyException& e) {
        // An exception can leave the flag set by the edit, and that would block every later check
        // event.
        m_editing = false;
        ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
    }
}

void CBackupViewDialog::OnItemUnchecked(int row) {
    if (row < 0 || !watches()) return;
    const CString path = m_BackupList.GetItemFullName(row);
    // Unchecking the file-types row stops its watch; the mail rows have their watches refreshed
    // from the stored folder text.
    if (startsWith(path, kFileTypes)) watches()->stopFileTypeMonitoring();
    if (startsWith(path, kOutlook)) watches()->updateOutlookMonitor(currentUserText(settings::keys::OutlookFolders));
    if (startsWith(path, kOutlookExpress))
        watches()->updateOutlookExpressMonitor(currentUserText(settings::keys::OExpressFolders));
}

BOOL CBackupViewDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Size, paint and erase are handled by the shared page code before anything else.
    if (handleItemsListPageMessage(*this, m_BackupList, message, lParam, result)) return TRUE;
    switch (message) {
        case WM_DESTROY:
            // The list is written before the window goes away, so check and date changes are kept.
            SaveList();
            return CDialog::OnWndMsg(message, wParam, lParam, result);
        default:
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

}  // namespace dialogs
