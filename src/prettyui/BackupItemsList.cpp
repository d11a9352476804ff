/*
 * Runs an owner-drawn, checkable list of backup items. Each row's item data points to an ItemInfo
 * record owned by m_Records, and m_Paths mirrors the rows' paths as ItemPath values. Those paths
 * let an addition be refused when it repeats a row or sits inside one, and let rows inside a new
 * item be removed. Rows come through AddItemChecked or AddItemWithDate into AddItem; the insert
 * notification registers the path with the change monitor, and the delete notification drops the
 * path and frees the record. Icons, dates, kinds and scanned sizes live on the records, each row
 * change updates the companion bar m_VScroll, and clicks are passed to m_pEvents.
 */
#include "prettyui/BackupItemsList.h"

#include <algorithm>

#include "backup/IconStorage.h"
#include "operations/OperationQueue.h"
#include "platform/files/FileApi.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform/text/TextTranslator.h"
#include "platform_gui/resources/Resources.h"
#include "platform_gui/ui/Cursors.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/ListRowHelpers.h"
#include "prettyui/ToolkitHost.h"
#include "prettyui/dialogs/MsgBox.h"
#include "realtime/ItemChangeMonitor.h"
#include "settings/DateTimeTexts.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/Assertion.h"
#include "shared/File.h"
#include "shared/IconBytes.h"
#include "shared/Paths.h"
#include "shared/WindowsVersion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

// Resource ids of the small icons that loadSmallIcon loads.
constexpr UINT IDI_OUTLOOK = 4107;
constexpr UINT IDI_MAIL_XP = 4106;
constexpr UINT IDI_WINDOWS_MAIL = 4473;
constexpr UINT IDI_DOCUMENTS = 4105;
constexpr UINT IDI_ADDRESS_BOOK = 4109;
constexpr UINT IDI_ITEM = 4110;
constexpr UINT IDI_FILE_CATEGORY = 4310;

// Column indexes, the hover delay in ms, the state image index of an unchecked row, the state bits
// OnItemChanged reads as checked, and the selection colours used when m_bHighlightSelection is
// set.
constexpr int kNameColumn = 0;
constexpr int kDateColumn = 1;
constexpr UINT kHoverPeriod = 1000;
constexpr UINT kUnchecked = 1;
constexpr UINT kCheckedBits = 0x2000;
constexpr COLORREF kHighlight = 0x6A240A;
constexpr COLORREF kHighlightText = 0xFFFFFF;
// The path text of the documents row, which isDocuments, NestingAllows and groupOf compare
// against.
constexpr char16_t kDocuments[] = u"%USERPROFILE%";

// Special prefixes fold A-Z, as special item paths compare.
bool hasPrefix(const CString& path, const char16_t* prefix) {
    const std::u16string_view p(prefix);
    // Shorter text never matches; only ASCII A-Z fold, and every other character must match
    // exactly.
    if (path.GetLength() < static_cast<int>(p.size())) return false;
    for (size_t i = 0; i < p.size(); ++i) {
        char16_t c = path[static_cast<int>(i)];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        char16_t d = p[i];
        if (d >= u'A' && d <= u'Z') d = static_cast<char16_t>(d - u'A' + u'a');
        if (c != d) return false;
    }
    return true;
}

// Special paths start with three slashes; they skip the folder check on disk and the change
// monitor.
bool isSpecial(const CString& path) {
    return path.view().starts_with(u"///");
}

// The documents row itself, however the owner spelled its folder.
bool isDocuments(const CString& path) {
    return ItemPath(path).str() == kDocuments;
}

bool isMailRoot(const CString& path) {
    return hasPrefix(path, u"///O/") || hasPrefix(path, u"///E/") || hasPrefix(path, u"///97/");
}

bool isExistingFolder(const CString& path) {
    // A path whose attributes cannot be read counts as not a folder.
    const DWORD attributes = GetFileAttributesW(ItemPath(path).toSystemPath().str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The last component; the text itself when it has none ("/").
CString lastComponent(const CString& path) {
    try {
        return extractFileName(path);
    } catch (const std::invalid_argument&) {
        return path;
    }
}

CString foldAZ(CString text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') text.SetAt(i, static_cast<char16_t>(c - u'A' + u'a'));
    }
    return text;
}

// Sort group for CompareRows: the five prefixes take 1 to 5 in list order, the documents row takes
// 6, other folder or special rows take 0xFFFF and all the rest 0xFFFFFF, so those rows sort after
// the folders.
int groupOf(const CBackupItemsList::ItemInfo& info) {
    static const char16_t* const prefixes[] = {u"///O/", u"///E/", u"///97/", u"///WAB/", u"///FTC/"};
    for (int i = 0; i < 5; ++i)
        if (hasPrefix(info.path, prefixes[i])) return i + 1;
    if (isDocuments(info.path)) return 6;
    return info.kind == CBackupItemsList::kFolderOrSpecial ? 0xFFFF : 0xFFFFFF;
}

HICON loadSmallIcon(UINT id) {
    // The icon is loaded at the system's small icon size; the caller owns it and frees it with
    // destroyIcon.
    return static_cast<HICON>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
}

void destroyIcon(HICON& icon) {
    if (!icon) return;
    // The handle is nulled after destruction, so a second call on it does nothing.
    BRIMVEL_ASSERT(DestroyIcon(icon));
    icon = nullptr;
}

// The image of the small icon the shell gives for `system` (described by
// `attributes` where `flags` say so), one per distinct icon in `images`;
// -1 without.
int shellImage(CImageList& images, std::map<CString, int>& known, const CString& system, DWORD attributes,
               UINT flags) {
    SHFILEINFOW shell;
    // Returns -1 when the shell gives no info; the icon's bitmap bytes are keyed by
    // IconStorage::makeKey so that equal icons share one image list entry.
    if (!Util::File::GetShellInfo(system, attributes, &shell, sizeof shell, flags | SHGFI_ICON | SHGFI_SMALLICON))
        return -1;
    std::vector<BYTE> bytes;
    SplitIconToBitmaps(shell.hIcon, &bytes);
    const CString key = IconStorage::makeKey(bytes);
    auto image = known.find(key);
    // Only a new key adds the icon to the image list; the shell's icon is destroyed either way.
    if (image == known.end()) image = known.emplace(key, images.Add(shell.hIcon)).first;
    destroyIcon(shell.hIcon);
    return image->second;
}

}  // namespace

CBackupItemsList::CBackupItemsList() = default;

// The loaded icons and the tooltip are freed here; the records go with m_Records.
CBackupItemsList::~CBackupItemsList() {
    DestroyIcons();
    if (::IsWindow(m_ToolTip)) m_ToolTip.DestroyWindow();
}

void CBackupItemsList::PreSubclassWindow() {
    // Single selection and fixed owner draw are forced and the border styles dropped; DrawFrame
    // paints the frame instead.
    ModifyStyle(WS_BORDER, LVS_SINGLESEL | LVS_OWNERDRAWFIXED);
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    if (CFont* font = CLangDictionary::Instance().GetMediumFont())
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(HFONT(*font)), TRUE);
    CProgressListCtrl::PreSubclassWindow();
    SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // Column 0 holds the name, 1 the backup date and 2 the progress; SetupColumns sets their
    // titles.
    InsertColumn(0, u"", LVCFMT_LEFT, 250);
    InsertColumn(1, u"", LVCFMT_LEFT, 115);
    InsertColumn(2, u"", LVCFMT_LEFT, 125);
    LoadIcons();
    // Image 0 is the generic item icon: AddItem uses it by default, and UpdateItemIcon reads it as
    // no shell icon yet.
    m_Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 10, 10);
    SetImageList(&m_Images, LVSIL_NORMAL);
    HICON item = loadSmallIcon(IDI_ITEM);
    m_Images.Add(item);
    destroyIcon(item);
    m_ToolTip.Create(this);
}

void CBackupItemsList::LoadIcons() {
    // The old icons are freed first, and m_SpecialImages is cleared because its keys are the
    // handles being replaced; images already in m_Images stay.
    DestroyIcons();
    m_hOutlookIcon = loadSmallIcon(IDI_OUTLOOK);
    m_hMailIcon = loadSmallIcon(isVistaOrLater() ? IDI_WINDOWS_MAIL : IDI_MAIL_XP);
    m_hDocumentsIcon = loadSmallIcon(IDI_DOCUMENTS);
    m_hAddressBookIcon = loadSmallIcon(IDI_ADDRESS_BOOK);
    m_hFileCategoryIcon = loadSmallIcon(IDI_FILE_CATEGORY);
    m_SpecialImages.clear();
}

void CBackupItemsList::DestroyIcons() {
    for (HICON* icon : {&m_hOutlookIcon, &m_hMailIcon, &m_hDocumentsIcon, &m_hAddressBookIcon, &m_hFileCategoryIcon})
        destroyIcon(*icon);
}

CBackupItemsList::ItemInfo* CBackupItemsList::Info(int row) const {
    // The item data is the record pointer that AddItem stores; a row without data gives null.
    return reinterpret_cast<ItemInfo*>(GetItemData(row));
}

bool CBackupItemsList::AddItemChecked(const CString& path, HICON icon, BYTE kind, bool restoreMode) {
    // The restore flag holds for the whole list: it turns off the change monitor and
    // UpdateItemIcon, and turns on the folder icon lookup for stored folders.
    m_bNoMonitoring = restoreMode;
    // A row names a folder token's folder as the columns do, from the start.
    CString name;
    // A drive root shows its display name and letter, e.g. a path starting with D gives "name
    // (D:)"; special paths show as they are.
    if (isDriveRoot(path))
        name = getDriveDisplayName(path) + u" (" + path.Left(1) + u":)";
    else if (isSpecial(path))
        name = path;
    else
        name = lastComponent(ItemPath(path).getDisplayName());
    ItemInfo record;
    record.path = Util::NormalizePath(path, false);
    record.icon = icon;
    // In restore mode the caller's kind is kept; otherwise any path that is neither special nor an
    // existing folder becomes kFile.
    if (restoreMode)
        record.kind = kind;
    else
        record.kind = !isSpecial(path) && !isExistingFolder(path) ? kFile : kFolderOrSpecial;
    return AddItem(name, record);
}

bool CBackupItemsList::AddItemWithDate(const CString& path, CTime time, HICON icon, BYTE kind, bool restoreMode) {
    // A refused item has no row: the date must not land on another one.
    if (!AddItemChecked(path, icon, kind, restoreMode)) return false;
    SetItemBackupDate(m_nLastInsertedItemIndex, time);
    return true;
}

bool CBackupItemsList::AddItem(const CString& displayName, const ItemInfo& record) {
    const ItemPath path(record.path);
    // Paths that isMailRoot matches skip the nesting checks; any other path is refused when
    // repeated or nested, and the rows inside it are removed first.
    if (m_bCheckNesting && !isMailRoot(record.path)) {
        if (!NestingAllows(path)) return false;
        RemoveNestedItems(path);
    }
    // m_Records owns the record, keyed by its raw pointer, which becomes the row's item data;
    // OnDeleteItem erases it.
    auto owned = std::make_unique<ItemInfo>(record);
    ItemInfo* info = owned.get();
    m_Records.emplace(info, std::move(owned));
    // A given icon maps to an image through ImageOfIcon; no icon gives image 0.
    int image = record.icon ? ImageOfIcon(record.icon) : 0;
    // A stored folder keeps the folder's icon whether or not it is still on
    // disk, as it mostly is not where it is restored from.
    if (!record.icon && m_bNoMonitoring && record.kind == kFolderOrSpecial && !isSpecial(record.path) &&
        !isDocuments(record.path)) {
        // With SHGFI_USEFILEATTRIBUTES the shell answers from the attributes alone; a failure
        // falls back to image 0.
        image = std::max(0, shellImage(m_Images, m_IconImages, path.toSystemPath().str(), FILE_ATTRIBUTE_DIRECTORY,
                                       SHGFI_USEFILEATTRIBUTES));
    }
    m_nLastInsertedItemIndex = InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, GetItemCount(), displayName, 0, 0, image,
                                          reinterpret_cast<LPARAM>(info));
    // m_Paths gains paths only here and in SetItemName, and loses them in ErasePath or on
    // delete-all.
    m_Paths.insert(path);
    BRIMVEL_REQUIRE(-1 != m_nLastInsertedItemIndex, "-1 != m_nLastInsertedItemIndex");
    // The bar follows the new item count.
    m_VScroll.UpdateFromMaster();
    return true;
}

bool CBackupItemsList::NestingAllows(const ItemPath& path) {
    // lower_bound gives the first entry not before path; equality there means the same item again,
    // which is refused with a warning.
    const auto next = m_Paths.lower_bound(path);
    if (next != m_Paths.end() && *next == path) {
        dialogs::ShowMessage(u"MsgSameItemAdded", u"", MSG_BUTTONS_OK | MSG_ICON_WARNING, true, this);
        return false;
    }
    // The entries before `path` that hold it all precede it directly (the
    // list holds nothing nested but below an unchecked documents row); the
    // nearest decides.
    for (auto i = std::make_reverse_iterator(next); i != m_Paths.rend(); ++i) {
        if (!i->contains(path)) continue;
        const CString& holder = i->str();
        // A path below the documents row is allowed when that row is absent or unchecked.
        if (holder == kDocuments && path.str().view().starts_with(kDocuments)) {
            const int documents = FindItem(kDocuments, true);
            if (documents < 0 || !IsItemChecked(documents)) return true;
        }
        // A holder under the documents token refuses silently; any other holder is named in the
        // warning.
        if (!holder.view().starts_with(kDocuments))
            dialogs::ShowMessage(u"MsgSubItemAdded", ExpandPathVariables(holder), MSG_BUTTONS_OK | MSG_ICON_WARNING,
                                 true, this);
        return false;
    }
    return true;
}

void CBackupItemsList::RemoveNestedItems(const ItemPath& path) {
    // Collected first: removing rows erases from the set being walked.
    std::vector<CString> nested;
    // Entries that path contains follow it directly in the set's order, so the walk stops at the
    // first one that is not inside it.
    for (auto i = m_Paths.lower_bound(path); i != m_Paths.end() && path.contains(*i); ++i) nested.push_back(i->str());
    if (nested.empty()) return;
    CString list;
    // Named as they are found on the disk, not behind a folder token.
    for (size_t i = 0; i < nested.size() && i < 3; ++i) list += u"\n\"" + ExpandPathVariables(nested[i]) + u"\"";
    if (nested.size() > 3) list += u"...";
    for (const CString& inner : nested) {
        // With exact true only the stored path matches; the delete notification takes the path out
        // of m_Paths.
        const int row = FindItem(inner, true);
        if (row >= 0) RemoveItem(row);
    }
    dialogs::ShowMessage(u"MsgRemoveDuplicateItems", list, MSG_BUTTONS_OK | MSG_ICON_SUCCESS, true, this);
}

int CBackupItemsList::ImageOfIcon(HICON icon) {
    // The image is cached per icon handle, so each special icon is added once; a failed Add (-1)
    // is returned but not cached.
    const auto known = m_SpecialImages.find(icon);
    if (known != m_SpecialImages.end()) return known->second;
    const int image = m_Images.Add(icon);
    if (image >= 0) m_SpecialImages[icon] = image;
    return image;
}

void CBackupItemsList::RemoveItem(int row) {
    const ItemInfo* info = Info(row);
    BRIMVEL_REQUIRE(info != nullptr, "tmpInfo!=NULL");
    // Only rows that were monitored leave the monitor: none in restore mode and no special ones.
    if (!m_bNoMonitoring && !isSpecial(info->path)) {
        if (RealtimeBackup::ItemChangeMonitor* monitor = applicationItemChangeMonitor())
            monitor->removeItem(ItemPath(info->path).toSystemPath().str());
    }
    // The delete notification frees the record and forgets its path.
    DeleteItem(row);
    m_VScroll.UpdateFromMaster();
}

void CBackupItemsList::ScrollToTop() {
    if (!GetSafeHwnd()) return;
    // The list itself scrolls to the top, then the bar's thumb follows.
    SendMessage(WM_VSCROLL, SB_TOP);
    m_VScroll.UpdateFromMaster();
}

void CBackupItemsList::DeleteAllItems() {
    CProgressListCtrl::DeleteAllItems();
    m_VScroll.UpdateFromMaster();
}

// A linear scan in row order; with exact false it also accepts the first row whose path contains
// the wanted one, so a path inside a listed folder finds that folder. Returns -1 when nothing
// matches.
int CBackupItemsList::FindItem(const CString& path, bool exact) const {
    const ItemPath wanted(path);
    for (int row = 0; row < GetItemCount(); ++row) {
        const ItemInfo* info = Info(row);
        if (!info) continue;
        const ItemPath candidate(info->path);
        if (candidate == wanted || (!exact && candidate.contains(wanted))) return row;
    }
    return -1;
}

CString CBackupItemsList::GetItemFullName(int row) const {
    BRIMVEL_REQUIRE(row >= 0, "index >= 0");
    const ItemInfo* info = Info(row);
    // An empty string for a row without a record.
    return info ? info->path : CString();
}

void CBackupItemsList::SetItemName(int row, const CString& path) {
    ItemInfo* info = Info(row);
    if (!info) return;
    // The set keeps following the rows, so that the nesting checks and the
    // row's removal find the new path.
    ErasePath(info->path);
    // Only the record and the set change; the row's shown text stays until SetupColumns.
    info->path = path;
    m_Paths.insert(ItemPath(path));
}

BYTE CBackupItemsList::GetItemStatus(int row) const {
    BRIMVEL_REQUIRE(row >= 0, "index >= 0");
    const ItemInfo* info = Info(row);
    // A row without a record reads as kFolderOrSpecial.
    return info ? info->kind : kFolderOrSpecial;
}

bool CBackupItemsList::IsItemChecked(int row) const {
    return Helpers::CheckStateImage(*this, row) != kUnchecked;
}

void CBackupItemsList::SetItemCheck(int row, bool checked) {
    // m_bSuppressEvents keeps OnItemChanged, which runs during SetItemState, from reporting this
    // change; state image 2 is checked and 1 unchecked.
    m_bSuppressEvents = true;
    SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
    m_bSuppressEvents = false;
}

CString CBackupItemsList::FormatDate(CTime time) const {
    // A zero time shows as an empty date cell.
    if (time.GetTime() == 0) return CString();
    return formatTime(time);
}

void CBackupItemsList::SetItemBackupDate(int row, CTime time) {
    ItemInfo* info = Info(row);
    if (!info) return;
    // The time is kept on the record so that RefreshDates can format every date again.
    info->lastBackup = time;
    SetItemText(row, kDateColumn, FormatDate(time));
}

CTime CBackupItemsList::GetItemBackupDate(int row) const {
    const ItemInfo* info = Info(row);
    return info ? info->lastBackup : CTime();
}

void CBackupItemsList::RefreshDates() {
    for (int row = 0; row < GetItemCount(); ++row) {
        if (const ItemInfo* info = Info(row)) SetItemText(row, kDateColumn, FormatDate(info->lastBackup));
    }
}

void CBackupItemsList::SetItemResult(int row, ULONGLONG size) {
    BRIMVEL_REQUIRE(row >= 0, "index >= 0");
    // The size is only stored; CheckUnbackedItems compares it with kUnknownSize.
    if (ItemInfo* info = Info(row)) info->scannedSize = size;
}

HICON CBackupItemsList::SpecialIcon(const CString& path) const {
    // The prefixes are tested in this order; the documents row is matched last, by its whole path.
    if (hasPrefix(path, u"///O/") || hasPrefix(path, u"///97/")) return m_hOutlookIcon;
    if (hasPrefix(path, u"///E/")) return m_hMailIcon;
    if (hasPrefix(path, u"///WAB/")) return m_hAddressBookIcon;
    if (hasPrefix(path, u"///FTC/")) return m_hFileCategoryIcon;
    if (isDocuments(path)) return m_hDocumentsIcon;
    return nullptr;
}

void CBackupItemsList::SetupColumns() {
    // Each row is renamed from its path's display name, keeping the old text when that name is
    // empty, and its special icon is set again, e.g. after LoadIcons replaced the handles.
    for (int row = 0; row < GetItemCount(); ++row) {
        const ItemInfo* info = Info(row);
        if (!info) continue;
        const CString name = lastComponent(ItemPath(info->path).getDisplayName());
        if (!name.IsEmpty()) SetItemText(row, kNameColumn, name);
        const HICON icon = SpecialIcon(info->path);
        if (!icon) continue;
        LVITEMW item;
        // Only the image changes, since the mask names no other field.
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iImage = ImageOfIcon(icon);
        SetItem(&item);
    }
    SetColumnText(0, CLangDictionary::Instance().GetText(u"ItemName"));
    SetColumnText(1, CLangDictionary::Instance().GetText(u"BackupDate"));
    SetColumnText(2, CLangDictionary::Instance().GetText(u"Progress"));
}

void CBackupItemsList::UpdateItemIcon(int row) {
    ItemInfo* info = Info(row);
    // Special rows, the documents row and any row in restore mode keep their icons.
    if (m_bNoMonitoring || !info || isSpecial(info->path) || isDocuments(info->path)) return;
    const CString system = ItemPath(info->path).toSystemPath().str();
    const DWORD attributes = GetFileAttributesW(system);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    LVITEMW item;
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    if (!GetItem(&item)) return;
    // A row whose item has vanished falls back to image 0; a row still at image 0 whose item
    // exists gets the shell's icon, and its kind follows the attributes.
    if (item.iImage != 0 && !exists) {
        item.iImage = 0;
        SetItem(&item);
        return;
    }
    if (item.iImage != 0 || !exists) return;
    const int image = shellImage(m_Images, m_IconImages, system, 0, 0);
    if (image < 0) return;
    info->kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kFolderOrSpecial : kFile;
    item.iImage = image;
    SetItem(&item);
}

void CBackupItemsList::UpdateAllItemIcons() {
    for (int row = 0; row < GetItemCount(); ++row) UpdateItemIcon(row);
}

void CBackupItemsList::UpdateMissingState() {
    // Derives every row's kind again as AddItemChecked does outside restore mode, giving only
    // kFile or kFolderOrSpecial.
    for (int row = 0; row < GetItemCount(); ++row) {
        if (ItemInfo* info = Info(row))
            info->kind = !isSpecial(info->path) && !isExistingFolder(info->path) ? kFile : kFolderOrSpecial;
    }
}

// Orders rows by groupOf, then by the last component with A-Z folded, then by exact name, then by
// path; equal paths compare equal. E.g. "b" and "B" in one group tie when folded, and the exact
// compare orders them, so the result does not depend on the rows' previous order.
int CBackupItemsList::CompareRows(LPARAM first, LPARAM second, LPARAM) {
    const auto* a = reinterpret_cast<const ItemInfo*>(first);
    const auto* b = reinterpret_cast<const ItemInfo*>(second);
    BRIMVEL_REQUIRE(a != nullptr && b != nullptr, "fItem!=NULL && sItem!=NULL");
    const ItemPath left(a->path), right(b->path);
    if (left == right) return 0;
    const int groupA = groupOf(*a), groupB = groupOf(*b);
    if (groupA != groupB) return groupA < groupB ? -1 : 1;
    const CString nameA = lastComponent(a->path), nameB = lastComponent(b->path);
    // Names equal but for A-Z case keep one order: exactly by name, then by
    // path.
    if (const int folded = foldAZ(nameA).Compare(foldAZ(nameB))) return folded;
    if (const int exact = nameA.Compare(nameB)) return exact;
    return left < right ? -1 : 1;
}

void CBackupItemsList::SortItems() {
    // CompareRows ignores the third argument.
    CProgressListCtrl::SortItems(&CBackupItemsList::CompareRows, reinterpret_cast<uintptr_t>(this));
}

// Only checked rows are collected; paths keeps the row order and rows maps each path to its row, a
// later equal path overwriting the earlier one.
void CBackupItemsList::CollectItems(std::map<CString, int>& rows, std::vector<CString>& paths) const {
    rows.clear();
    paths.clear();
    for (int row = 0; row < GetItemCount(); ++row) {
        if (!IsItemChecked(row)) continue;
        const CString path = GetItemFullName(row);
        rows[path] = row;
        paths.push_back(path);
    }
}

std::vector<int> CBackupItemsList::CheckUnbackedItems() const {
    std::vector<int> unbacked;
    // While m_bLocked is set no rows are reported; rows with the "///O/" prefix are never
    // reported.
    if (m_bLocked) return unbacked;
    for (int row = 0; row < GetItemCount(); ++row) {
        const ItemInfo* info = Info(row);
        if (!info || !IsItemChecked(row) || hasPrefix(info->path, u"///O/")) continue;
        if (info->scannedSize == kUnknownSize) unbacked.push_back(row);
    }
    return unbacked;
}

void CBackupItemsList::CheckUnbackedItemsWhenIdle() {
    if (m_bLocked) return;
    // Clearing the queue would abort a backup or restore for a check that
    // changes nothing.
    if (nonScanOperationPending()) return;
    if (applicationMainWindow()) CheckUnbackedItems();
}

void CBackupItemsList::DrawFrame(CWnd* parent, CDC* dc) {
    // Nothing is drawn unless the frame is visible and the bar exists.
    if (!IsFrameVisible() || !parent || !::IsWindow(m_VScroll)) return;
    const CRect list = Helpers::RectInParent(*this, *parent);
    const CRect bar = Helpers::RectInParent(m_VScroll, *parent);
    // In parent coordinates, the ramp and the line span from the list's top right corner to the
    // bar's right edge five pixels below its top.
    DrawGreyRamp(dc, list.right, list.top, bar.right, bar.top + 5);
    DrawFrameLine(dc, list.right, list.top, bar.right, bar.top + 5);
}

void CBackupItemsList::DrawBackground(CDC* dc, const CRect& rect) {
    DrawPanel(dc, rect.left, rect.top, rect.right, rect.bottom);
}

COLORREF CBackupItemsList::GetRowColor(int row, int top) {
    CRect client;
    GetClientRect(&client);
    const int g = Interpolate(199, 255, client.Height(), top - client.top);
    // Even rows sit 5 darker within 199..230 and odd rows 5 lighter within 237..255, e.g. g 240
    // gives 230 (235 clamped) for even rows and 245 for odd ones.
    const int grey = row % 2 == 0 ? std::clamp(g - 5, 199, 230) : std::clamp(g + 5, 237, 255);
    return RGB(grey, grey, grey);
}

void CBackupItemsList::DrawRow(NMLVCUSTOMDRAW* draw) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    CRect bounds;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    CDC dc;
    // The notification's DC is only attached for the drawing and is detached at the end.
    dc.Attach(draw->nmcd.hdc);
    const COLORREF oldText = dc.GetTextColor();
    const UINT state = GetItemState(row, LVIS_SELECTED | LVIS_GLOW);
    if (m_bHighlightSelection && (state & LVIS_SELECTED)) {
        dc.FillSolidRect(&bounds, kHighlight);
        dc.SetTextColor(kHighlightText);
    }
    // The glow text colour overrides the highlight text colour.
    if (state & LVIS_GLOW) dc.SetTextColor(Helpers::kGlowText);
    // offset is where the texts start: 5 without an image, 29 after the image and its grid line,
    // plus 30 with checkboxes, e.g. 59 with both.
    int offset = 5;
    LVITEMW item;
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    const HIMAGELIST images = GetImageList(LVSIL_NORMAL);
    if (images && GetItem(&item) && item.iImage != -1) {
        ImageList_Draw(images, item.iImage, dc, bounds.left + 9, bounds.top + 2, ILD_TRANSPARENT);
        DrawLine(&dc, bounds.left + 29, bounds.top, bounds.left + 29, bounds.bottom, Helpers::kGrid);
        offset = 29;
    }
    if (GetExtendedStyle() & LVS_EX_CHECKBOXES) {
        // CheckBitmapRect places the box behind the image.
        DrawCheckBox(draw, &dc, bounds);
        DrawLine(&dc, bounds.left + offset + 22, bounds.top, bounds.left + offset + 22, bounds.bottom, Helpers::kGrid);
        offset += 30;
    }
    // The widest check area drawn so far is kept for HitTestCheckBox and never shrinks.
    m_nCheckAreaWidth = std::max(m_nCheckAreaWidth, offset);
    DrawRowTexts(dc, row, bounds, offset);
    dc.SetTextColor(oldText);
    dc.Detach();
}

CRect CBackupItemsList::CheckBitmapRect(const CRect& bounds) const {
    // The box's area starts 30 pixels in and one down, after the image column.
    return CProgressListCtrl::CheckBitmapRect(CRect(bounds.left + 30, bounds.top + 1, bounds.right, bounds.bottom));
}

bool CBackupItemsList::HitTestCheckBox(int row, int x, int) {
    CRect bounds;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return false;
    // A click hits the box from 24 pixels in to four past the check area, e.g. 24..63 when the
    // area is 59.
    return x >= bounds.left + 24 && x <= bounds.left + m_nCheckAreaWidth + 4;
}

int CBackupItemsList::FirstSelectedRow() const {
    // -1 when nothing is selected.
    return GetNextItem(-1, LVNI_SELECTED);
}

BOOL CBackupItemsList::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        // Result 0 is the default for the notifications handled here; for LVN_DELETEALLITEMS it
        // makes the control send each row's LVN_DELETEITEM.
        case WM_REFLECT_BASE + WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // The owner starts the drag out of the list.
            if (!header || header->code == NM_CUSTOMDRAW || header->code == LVN_BEGINDRAG) break;
            *result = 0;
            OnNotify(*header, result);
            return TRUE;
        }
        case WM_LBUTTONDBLCLK:
            // The owner may run a dialog now, in which the click timer would
            // still tick the row.
            CancelClick();
            OnDoubleClick(point);
            break;
        case WM_RBUTTONDOWN:
            *result = Default();
            OnRightButtonDown();
            return TRUE;
        case WM_MOUSEMOVE:
            OnMouseMove(point);
            break;
        case WM_MOUSELEAVE:
            // Leaving the window cancels a pending tip and hides a shown one.
            KillTimer(kHoverTimer);
            HideTip();
            break;
        case WM_TIMER:
            if (wParam == kHoverTimer) OnHoverTimer();
            break;
        default:
            break;
    }
    return CProgressListCtrl::OnWndMsg(message, wParam, lParam, result);
}

void CBackupItemsList::OnNotify(const NMHDR& header, LRESULT* result) {
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    switch (header.code) {
        case LVN_ITEMCHANGING:
            OnItemChanging(change, result);
            break;
        case LVN_ITEMCHANGED:
            OnItemChanged(change);
            break;
        case LVN_INSERTITEM:
            OnInsertItem(change);
            break;
        case LVN_DELETEALLITEMS:
            // Every row's LVN_DELETEITEM follows and frees its record.
            m_Paths.clear();
            break;
        case LVN_DELETEITEM:
            OnDeleteItem(change);
            break;
        default:
            break;
    }
}

void CBackupItemsList::OnItemChanging(const NMLISTVIEW& change, LRESULT* result) {
    // Only a change to the checked state image is examined; every other change passes.
    if (!(change.uChanged & LVIF_STATE) || (change.uNewState & LVIS_STATEIMAGEMASK) != INDEXTOSTATEIMAGEMASK(2)) return;
    const auto* info = reinterpret_cast<const ItemInfo*>(change.lParam);
    // Checking a kMissing row is refused (result 1); unless the list is locked, the user may
    // delete the row instead.
    if (!info || info->kind != kMissing) return;
    *result = 1;
    if (m_bLocked) return;
    if (dialogs::ShowMessage(u"MsgItemMissingDelete", u"", MSG_BUTTONS_YESNO | MSG_ICON_SUCCESS, true, this) ==
        MSG_RESULT_FIRST)
        RemoveItem(change.iItem);
}

void CBackupItemsList::OnItemChanged(const NMLISTVIEW& change) {
    if (!(change.uChanged & LVIF_STATE) || m_bSuppressEvents || !m_pEvents) return;
    // The checked state bits decide which callback runs.
    if (change.uNewState & kCheckedBits)
        m_pEvents->OnItemChecked(change.iItem);
    else
        m_pEvents->OnItemUnchecked(change.iItem);
}

void CBackupItemsList::OnInsertItem(const NMLISTVIEW& inserted) {
    const auto* info = reinterpret_cast<const ItemInfo*>(inserted.lParam);
    // Mirrors RemoveItem: only non-special rows outside restore mode are monitored.
    if (m_bNoMonitoring || !info || isSpecial(info->path)) return;
    if (RealtimeBackup::ItemChangeMonitor* monitor = applicationItemChangeMonitor())
        monitor->addItem(ItemPath(info->path).toSystemPath().str());
}

void CBackupItemsList::OnDeleteItem(const NMLISTVIEW& deleted) {
    const auto* info = reinterpret_cast<const ItemInfo*>(deleted.lParam);
    BRIMVEL_REQUIRE(info != nullptr, "tmpInfo!=NULL");
    // The path leaves the set and the record is freed, so nothing reads this row's record
    // afterwards.
    ErasePath(info->path);
    m_Records.erase(info);
}

void CBackupItemsList::ErasePath(const CString& path) {
    const auto at = m_Paths.find(ItemPath(path));
    // A path that is not in the set is ignored.
    if (at != m_Paths.end()) m_Paths.erase(at);
}

void CBackupItemsList::OnDoubleClick(CPoint point) {
    UINT flags = 0;
    const int hit = HitTest(point, &flags);
    // A double click on a label selects that row first; the owner then gets the first selected
    // row, which can be another row when the click hit none.
    if (hit >= 0 && (flags & LVHT_ONITEMLABEL)) SetItemState(hit, LVIS_SELECTED, LVIS_SELECTED);
    const int row = FirstSelectedRow();
    if (row >= 0 && m_pEvents) m_pEvents->OnItemDoubleClick(row);
}

void CBackupItemsList::OnRightButtonDown() {
    const int row = FirstSelectedRow();
    if (row >= 0 && m_pEvents) m_pEvents->OnItemRightClick(row);
}

void CBackupItemsList::OnMouseMove(CPoint point) {
    // A move that keeps the position leaves the timer running; each real move restarts the hover
    // delay and hides the tip.
    if (point == m_LastPointer) return;
    SetTimer(kHoverTimer, kHoverPeriod);
    HideTip();
    m_LastPointer = point;
}

void CBackupItemsList::HideTip() {
    if (::IsWindow(m_ToolTip) && (m_ToolTip.GetStyle() & WS_VISIBLE)) m_ToolTip.Show(false);
}

void CBackupItemsList::OnHoverTimer() {
    KillTimer(kHoverTimer);
    // The row under the last pointer position in client coordinates; the tip appears at the screen
    // cursor, 20 pixels to the right.
    const int row = HitTest(m_LastPointer);
    const ItemInfo* info = row >= 0 ? Info(row) : nullptr;
    if (!info || !::IsWindow(m_ToolTip)) return;
    // A kMissing item shows a message text instead of its path; either text goes through
    // getDisplayName.
    const CString text = info->kind == kMissing ? CLangDictionary::Instance().GetText(u"MsgItemMissing") : info->path;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    m_ToolTip.SetTipText(ItemPath(text).getDisplayName());
    m_ToolTip.MoveTo(cursor.x + 20, cursor.y);
    m_ToolTip.Show(true);
}

}  // namespace PrettyUI
