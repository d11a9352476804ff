/*
 * Builds the gallery's skinned list pictures. Each picture creates a popup parent and makes a raw
 * report list view with owner-drawn fixed rows on it. It subclasses that view with one of the
 * toolkit's list classes, then fills columns and rows and sets states as the owners do. Two
 * parents are PaintedWnds that fill light grey and let the list draw its frame on them; the others
 * are PaneWnds. Each result holds the parent first and the list second.
 */
#include "ListVariants.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "GalleryWindows.h"
#include "platform/text/LocaleTexts.h"
#include "platform_gui/ui/Cursors.h"
#include "prettyui/BackupItemsList.h"
#include "prettyui/ProgressListCtrl.h"
#include "prettyui/SkinListCtrlEx.h"
#include "prettyui/UserListCtrl.h"
#include "settings/DateTimeTexts.h"
#include "shared/StringUtils.h"

namespace {

// A report list view as a dialog item of `pane`, with rows of the owner's
// height.
HWND listItem(CWnd& pane, const CRect& rect, DWORD style = 0) {
    // Single selection that stays visible without focus; callers add extra styles through style.
    // The view gets no control ID.
    return CreateWindowExW(
        0, WC_LISTVIEW, u"",
        WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_SHOWSELALWAYS | style, rect.left,
        rect.top, rect.Width(), rect.Height(), pane, nullptr, nullptr, nullptr);
}

std::unique_ptr<PaneWnd> pane(LPCWSTR title, const CRect& rect) {
    auto window = std::make_unique<PaneWnd>();
    window->CreateEx(0, nullptr, title, WS_POPUP, rect, nullptr, 0);
    return window;
}

std::vector<std::unique_ptr<CWnd>> shown(std::unique_ptr<CWnd> window, std::unique_ptr<CWnd> list) {
    window->ShowWindow(SW_SHOWNA);
    std::vector<std::unique_ptr<CWnd>> windows;
    windows.push_back(std::move(window));
    windows.push_back(std::move(list));
    return windows;
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> progressList() {
    auto window = pane(u"Progress list", CRect(40, 40, 460, 240));
    auto list = std::make_unique<PrettyUI::CProgressListCtrl>();
    // Height fits a 28-pixel header and seven 20-pixel rows: 10 + 28 + 140 = 178.
    list->SubclassWindow(listItem(*window, CRect(10, 10, 390, 10 + 28 + 7 * 20)));
    list->InsertColumn(0, u"Item", LVCFMT_LEFT, 140);
    list->InsertColumn(1, u"Size", LVCFMT_LEFT, 80);
    list->InsertColumn(2, u"Progress", LVCFMT_LEFT, 160);
    list->SetExtendedStyle(LVS_EX_CHECKBOXES);
    const char16_t* names[] = {u"Documents", u"Pictures", u"Mail", u"Desktop", u"Projects", u"Music"};
    // -1 means no bar at all; 0 shows a bar that has just started.
    const int done[] = {100, 100, 62, 15, 0, -1};
    for (int row = 0; row < 6; ++row) {
        list->InsertItem(row, names[row]);
        CString size;
        // row * 53 + 17 gives 17, 70, 123 and so on in MB.
        size.Format(u"%d MB", row * 53 + 17);
        list->SetItemText(row, 1, size.GetString());
        // State image 2 is the checked box of LVS_EX_CHECKBOXES.
        list->SetItemState(row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
        // The last row keeps only its check and size.
        if (done[row] < 0) continue;
        list->ShowProgress(row);
        list->SetProgress(row, done[row]);
    }
    return shown(std::move(window), std::move(list));
}

std::vector<std::unique_ptr<CWnd>> extendedList() {
    auto list = std::make_unique<PrettyUI::CSkinListCtrlEx>();
    PrettyUI::CSkinListCtrlEx* owned = list.get();
    // The lambda holds a raw pointer, and the returned vector keeps the list as long as the
    // window. IsWindow skips the frame while the list is not yet subclassed.
    auto window = std::make_unique<PaintedWnd>([owned](CDC& dc, const CRect& client) {
        dc.FillSolidRect(&client, RGB(236, 236, 236));
        if (::IsWindow(*owned)) owned->DrawFrame(owned->GetParent(), &dc);
    });
    window->CreateEx(0, nullptr, u"Extended list", WS_POPUP, CRect(40, 40, 420, 280), nullptr, 0);
    // A 28-pixel header plus nine 19-pixel rows; twelve rows go in, so a vertical bar is needed.
    list->SubclassWindow(listItem(*window, CRect(10, 10, 340, 10 + 28 + 9 * 19)));
    list->InsertColumn(0, u"Version", LVCFMT_LEFT, 150);
    list->InsertColumn(1, u"Files", LVCFMT_LEFT, 70);
    list->InsertColumn(2, u"Size", LVCFMT_LEFT, 160);
    list->SetSelectionHighlight(true, 0xDCDCDC);
    list->SetListCursor(LoadCursor(nullptr, IDC_HAND));
    for (int row = 0; row < 12; ++row) {
        // The program's own forms of dates, counts and sizes.
        list->InsertItem(row, formatTime(CTime(2026, 12, row + 1, 21, 10 + row * 3, 0)).GetString());
        list->SetItemText(row, 1, CString(platform::texts::count(40 + row * 7)).GetString());
        // (3 + row) million bytes plus (row % 10) * 100,000; for row 11 this is 14,000,000 +
        // 100,000 = 14,100,000.
        list->SetItemText(row, 2, formatByteSize((3 + row) * 1'000'000 + row % 10 * 100'000, false).GetString());
    }
    list->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // Row 2 drawn selected with the fill set above, row 5 in the glow state.
    list->SetItemState(5, LVIS_GLOW, LVIS_GLOW);
    return shown(std::move(window), std::move(list));
}

std::vector<std::unique_ptr<CWnd>> userList() {
    auto window = pane(u"User list", CRect(40, 40, 380, 160));
    auto list = std::make_unique<PrettyUI::CUserListCtrl>();
    // No header allowance here: 10 plus five 19-pixel rows.
    list->SubclassWindow(listItem(*window, CRect(10, 10, 310, 10 + 5 * 19)));
    // As the settings page has it.
    list->SetScrollBarMode(false);
    list->InsertColumn(0, u"#", LVCFMT_LEFT, 30);
    list->InsertColumn(1, u"User name", LVCFMT_LEFT, 150);
    list->InsertColumn(2, u"Login", LVCFMT_LEFT, 60);
    list->InsertColumn(3, u"Delete", LVCFMT_LEFT, 60);
    const char16_t* users[] = {u"anna", u"boris", u"chen", u"dana"};
    for (int row = 0; row < 4; ++row) {
        CString number;
        number.Format(u"%d", row + 1);
        list->InsertItem(row, number.GetString());
        list->SetItemText(row, 1, users[row]);
        // Item data is 1 for the middle two rows and 0 for the others; the list draws the mark
        // from it.
        list->SetItemData(row, row == 1 || row == 2);
    }
    list->SetItemState(3, LVIS_GLOW, LVIS_GLOW);
    return shown(std::move(window), std::move(list));
}

std::vector<std::unique_ptr<CWnd>> backupItemsList() {
    auto list = std::make_unique<PrettyUI::CBackupItemsList>();
    PrettyUI::CBackupItemsList* owned = list.get();
    auto window = std::make_unique<PaintedWnd>([owned](CDC& dc, const CRect& client) {
        dc.FillSolidRect(&client, RGB(236, 236, 236));
        if (::IsWindow(*owned)) owned->DrawFrame(owned->GetParent(), &dc);
    });
    window->CreateEx(0, nullptr, u"Backup items", WS_POPUP, CRect(40, 40, 580, 330), nullptr, 0);
    list->SubclassWindow(listItem(*window, CRect(10, 10, 510, 10 + 28 + 12 * 20)));
    // Real files and folders, so that the list asks the icon service for
    // their icons as it does for the user's items.
    const QTemporaryDir folder;
    const QDir root(folder.path());
    root.mkpath(QStringLiteral("Reports"));
    root.mkpath(QStringLiteral("Projects"));
    for (const char* name : {"Reports/summary.txt", "notes.odt"}) {
        QFile file(root.filePath(QLatin1String(name)));
        // If a file cannot be created, the picture is an empty vector, and the window and list
        // built so far go with their unique_ptrs.
        if (!file.open(QIODevice::WriteOnly)) return {};
    }
    const CString base(folder.path().toStdU16String());
    // Three are real paths under the folder; the others are passed as the list's special item
    // forms, as the owners store them.
    const CString paths[] = {base + u"/Reports/summary.txt",
                             u"///FTC/3",
                             u"///O/|Inbox",
                             u"%USERPROFILE%",
                             u"///WAB/",
                             base + u"/Projects",
                             u"///E/Main Identity",
                             u"///97/",
                             base + u"/notes.odt"};
    for (const CString& path : paths) list->AddItemChecked(path, nullptr, 0, false);
    list->UpdateAllItemIcons();
    // A restore list's row whose item the storage no longer holds, with the
    // icon the storage kept for it (the list keys its pictures by handle, so
    // the handle stays).
    static CImageList kept;
    // Filled only once; later calls reuse the same list, so the icon handle taken from it stays
    // valid.
    if (!kept.GetSafeHandle()) {
        kept.Create(16, 16, ILC_COLOR32 | ILC_MASK, 9, 1);
        addItemIcons(kept);
    }
    // kFolderIcon picks the icon service's folder icon, the fifth image addItemIcons adds.
    static const HICON folderIcon = kept.ExtractIcon(kFolderIcon);
    list->m_bCheckNesting = false;
    list->AddItemChecked(u"/srv/gallery/Old photos", folderIcon, PrettyUI::CBackupItemsList::kMissing, true);
    list->SortItems();
    list->SetupColumns();
    // Picked by row % 4, so rows 2, 6 and 10 get no date.
    const CString dates[] = {formatTime(CTime(2026, 12, 12, 21, 40, 2)), formatTime(CTime(2026, 11, 12, 8, 15, 44)),
                             CString(), formatTime(CTime(2026, 12, 12, 21, 40, 2))};
    for (int row = 0; row < list->GetItemCount(); ++row) {
        list->SetItemText(row, 1, dates[row % 4]);
        // Rows with row % 3 == 2 (2, 5, 8) and the missing row stay unchecked; the others get
        // state image 2.
        if (row % 3 != 2 && list->GetItemStatus(row) != PrettyUI::CBackupItemsList::kMissing)
            list->SetItemState(row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
    }
    // Row numbers here count in the order SortItems left.
    list->SetItemState(6, LVIS_GLOW, LVIS_GLOW);
    // A run shows progress only on the rows it backs up, the checked ones:
    // one done, one under way.
    list->ShowProgress(4);
    list->SetProgress(4, 100);
    list->ShowProgress(6);
    list->SetProgress(6, 45);
    return shown(std::move(window), std::move(list));
}
