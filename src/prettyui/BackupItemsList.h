#pragma once
// The central list of the main window: on the backup page what the user
// chose to back up, on the restore page what a storage holds. Each row is one
// item path (a file-system path, "%USERPROFILE%" or a special "///" path)
// with an icon, a check box, the name, the date of its last backup and, while
// an operation runs, a progress bar. The list refuses duplicates and items
// nested in items it holds, keeps its rows in a fixed order, tells the item
// change monitor about its file-system rows and its owner about double
// clicks, right clicks and check changes.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/text/CString.h"
#include "platform/time/CTime.h"
#include "platform_gui/gdi/ImageList.h"
#include "prettyui/GradientBackground.h"
#include "prettyui/ProgressListCtrl.h"
#include "prettyui/ToolTipWnd.h"
#include "shared/ItemPath.h"

namespace PrettyUI {

// What the owner hears of the list; each call names a row.
class IBackupItemsListEvents {
public:
    virtual ~IBackupItemsListEvents() = default;
    // The first selected row, after a double click.
    virtual void OnItemDoubleClick(int row) = 0;
    // The first selected row, after the right button went down.
    virtual void OnItemRightClick(int row) = 0;
    // A state change (selection and focus too) left the row checked.
    virtual void OnItemChecked(int row) = 0;
    // A state change left the row unchecked.
    virtual void OnItemUnchecked(int) {}
};

class CBackupItemsList : public CProgressListCtrl, public Helpers::IGradientBackground {
public:
    // The kinds of a row.
    static constexpr BYTE kFolderOrSpecial = 0;
    static constexpr BYTE kFile = 1;
    // Only the owner of a restore list gives it.
    static constexpr BYTE kMissing = 2;
    static constexpr ULONGLONG kUnknownSize = ~0ULL;

    struct ItemInfo {
        CString path;
        BYTE kind = kFolderOrSpecial;
        // Seconds since 1970; 0 when never backed up.
        CTime lastBackup;
        // The owner's icon for the row; may be none.
        HICON icon = nullptr;
        ULONGLONG scannedSize = kUnknownSize;
    };

    CBackupItemsList();
    ~CBackupItemsList() override;
    CBackupItemsList(const CBackupItemsList&) = delete;
    CBackupItemsList& operator=(const CBackupItemsList&) = delete;

    // The restore mode is kept for the list (no monitoring, no file icons)
    // before anything else happens.
    bool AddItemChecked(const CString& path, HICON icon, BYTE kind, bool restoreMode);
    // The date goes to the new row only.
    bool AddItemWithDate(const CString& path, CTime time, HICON icon, BYTE kind, bool restoreMode);
    // False, after telling the user, when the item is refused.
    bool AddItem(const CString& displayName, const ItemInfo& record);
    void RemoveItem(int row);
    void DeleteAllItems();
    // The first row whose path equals `path`; unless exact, also a row that
    // holds `path`. -1 when none does.
    int FindItem(const CString& path, bool exact) const;

    CString GetItemFullName(int row) const;
    void SetItemName(int row, const CString& path);
    BYTE GetItemStatus(int row) const;
    bool IsItemChecked(int row) const;
    // No check event reaches the owner.
    void SetItemCheck(int row, bool checked);
    void SetItemBackupDate(int row, CTime time);
    CTime GetItemBackupDate(int row) const;
    void RefreshDates();
    void SetItemResult(int row, ULONGLONG size);
    void SetupColumns();
    void UpdateItemIcon(int row);
    void UpdateAllItemIcons();
    void UpdateMissingState();
    void SortItems();
    // The checked rows in row order: path to row, and the paths.
    void CollectItems(std::map<CString, int>& rows, std::vector<CString>& paths) const;
    void SetLocked(bool locked) { m_bLocked = locked; }
    bool IsLocked() const { return m_bLocked; }
    // The checked rows, Outlook rows excepted, whose size no scan has told.
    std::vector<int> CheckUnbackedItems() const;
    // Never disturbs a backup, restore or other operation that is not a
    // scan: while one runs or waits it does nothing.
    void CheckUnbackedItemsWhenIdle();
    // For the owner's paint: the corner above the vertical bar, while the
    // bar shows.
    void DrawFrame(CWnd* parent, CDC* dc);
    // The first row at the top, the skinned bar following.
    void ScrollToTop();

    void DrawBackground(CDC* dc, const CRect& rect) override;
    COLORREF GetRowColor(int row, int top) override;
    void DrawRow(NMLVCUSTOMDRAW* draw) override;
    bool HitTestCheckBox(int row, int x, int y) override;

    // Refuses and reports duplicates and nested items while set; the
    // restore page clears it.
    bool m_bCheckNesting = true;
    // Owned by the owner, which assigns it.
    IBackupItemsListEvents* m_pEvents = nullptr;

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    CRect CheckBitmapRect(const CRect& bounds) const override;

    int m_nLastInsertedItemIndex = -1;

private:
    static constexpr UINT_PTR kHoverTimer = 1;

    ItemInfo* Info(int row) const;
    void OnNotify(const NMHDR& header, LRESULT* result);
    void OnItemChanging(const NMLISTVIEW& change, LRESULT* result);
    void OnItemChanged(const NMLISTVIEW& change);
    void OnInsertItem(const NMLISTVIEW& inserted);
    void OnDeleteItem(const NMLISTVIEW& deleted);
    void OnDoubleClick(CPoint point);
    void OnRightButtonDown();
    void OnMouseMove(CPoint point);
    void OnHoverTimer();
    void HideTip();
    int FirstSelectedRow() const;
    bool NestingAllows(const ItemPath& path);
    void RemoveNestedItems(const ItemPath& path);
    void ErasePath(const CString& path);
    CString FormatDate(CTime time) const;
    int ImageOfIcon(HICON icon);
    void LoadIcons();
    void DestroyIcons();
    HICON SpecialIcon(const CString& path) const;
    static int CompareRows(LPARAM first, LPARAM second, LPARAM list);

    // Ordered by ItemPath: "/" first, so a folder's contents follow it.
    // Restore lists may hold a path more than once.
    std::multiset<ItemPath> m_Paths;
    // The row records; each row's item data points at its record.
    std::map<const ItemInfo*, std::unique_ptr<ItemInfo>> m_Records;
    CImageList m_Images;
    // Equal file icons share one image.
    std::map<CString, int> m_IconImages;
    // The special rows' icons share one image each.
    std::map<HICON, int> m_SpecialImages;
    CPoint m_LastPointer{-1, -1};
    CToolTipWnd m_ToolTip;
    bool m_bNoMonitoring = false;
    bool m_bLocked = false;
    bool m_bSuppressEvents = false;
    HICON m_hOutlookIcon = nullptr;
    HICON m_hMailIcon = nullptr;
    HICON m_hDocumentsIcon = nullptr;
    HICON m_hAddressBookIcon = nullptr;
    HICON m_hFileCategoryIcon = nullptr;
    int m_nCheckAreaWidth = 0;
};

}  // namespace PrettyUI
