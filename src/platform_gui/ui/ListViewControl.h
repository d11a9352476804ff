#pragma once
// The list view kind's state over its QTreeWidget. Qt keeps the rows (one
// QTreeWidgetItem each, the item data and state bits in item roles), the
// selection and focus (the selection model and its current index), the key
// navigation and the scroll positions (the top row, per item, and the
// horizontal offset in pixels); the kind adds the Win32 notifications, the
// geometry in client coordinates and the painting. Internal to the windows
// layer.
#include <QPersistentModelIndex>

#include "HostedTree.h"
#include "ListControls.h"

class QHeaderView;

namespace platform::gui {

// The QTreeWidget of a list view: rows without indentation, below the
// header's place.
class ListTree final : public HostedTree {
public:
    explicit ListTree(QWidget* parent);
    // Where Qt's key navigation moves the current row for a VK_* key;
    // nothing for a key that does not navigate.
    std::optional<QModelIndex> keyTarget(UINT vk);
    void setTopMargin(int top) { setViewportMargins(0, top, 0, 0); }
};

class ListViewControl final : public NativeControl {
public:
    explicit ListViewControl(WindowObject& window);
    ~ListViewControl() override;

    void subclassed() override;
    void place(const QRect& client) override;
    bool takeMouse(UINT message, LPARAM point) override;
    std::optional<SCROLLINFO> scrollInfo(int bar) override;

    WindowObject& window;
    QPointer<ListTree> tree;
    HWND header = nullptr;
    DWORD extendedStyle = 0;
    HIMAGELIST images[3] = {};
    COLORREF background;
    COLORREF textBackground;
    // Set while the row height must be asked again (owner-drawn lists) and
    // while the header must be laid out again.
    bool measureDue = true;
    bool layoutDue = true;

    // False once the window is being destroyed: a notification's handler may
    // have ended it.
    bool alive() const { return !window.destroying && tree; }
    // Applies the row height and the header's layout when due.
    void sync();
    LRESULT notify(NMHDR& header, UINT code);

    // Rows.
    int count() const;
    bool valid(int row) const { return row >= 0 && row < count(); }
    QTreeWidgetItem* item(int row) const;
    QModelIndex index(int row) const;
    UINT state(int row) const;
    LPARAM data(int row) const;
    int image(int row) const;
    QString text(int row, int column) const;
    // LVM_SETITEM and LVM_GETITEM (a state change goes through changeState).
    bool setItem(const LVITEMW& description);
    bool getItem(LVITEMW& description) const;
    bool setText(int row, int column, const QString& text);
    // A state change with LVN_ITEMCHANGING and LVN_ITEMCHANGED; giving a row
    // the focus (or, under LVS_SINGLESEL, the selection) first takes it from
    // the row that has it. FALSE when vetoed or the row went away.
    bool changeState(int row, UINT mask, UINT value);
    // Selects and focuses the row alone (-1: deselects every row).
    void selectOnly(int row);
    int insert(const LVITEMW& item);
    bool remove(int row);
    bool removeAll();
    bool sort(PFNLVCOMPARE compare, LPARAM context);

    // Columns: the tree always has one, so rows exist before any column.
    int columns = 0;
    QHeaderView* columnView() const;
    int insertColumn(int column, const LVCOLUMNW& description);
    bool setColumn(int column, const LVCOLUMNW& description);
    bool getColumn(int column, LVCOLUMNW& description) const;
    int columnFormat(int column) const;
    // The title, format and image of a column as its header shows them.
    QString columnTitle(int column) const;
    int columnImage(int column) const;
    // The widest text of the column, with its margins.
    int contentWidth(int column);

    // Geometry, in client coordinates.
    int rowHeight() const { return rowHeight_; }
    int itemsTop() const { return itemsTop_; }
    int topIndex() const;
    int countPerPage() const;
    QRect rowBounds(int row) const;
    QRect cellBounds(int row, int column) const;
    QRect iconBounds(int row) const;
    QRect stateIconBounds(int row) const;
    QRect labelBounds(int row) const;
    int hitTest(LVHITTESTINFO& info) const;
    // Scrolls the rows by whole rows and the columns by pixels.
    void scrollRows(int rows);
    void scrollPixels(int dx);
    void ensureVisible(int row);

    // Input.
    void pressLeft(LPARAM point, bool doubleClick);
    void pressRight(LPARAM point);
    bool key(UINT vk);

private:
    struct Press {
        QPersistentModelIndex row;
        QPoint at;
    };
    bool applyState(int row, UINT mask, UINT value);
    int defaultRowHeight() const;
    void measure();
    void layoutHeader();
    void setRanges();
    void endPress();
    void sendClick(UINT code, int row, QPoint at);

    int rowHeight_ = 16;
    int itemsTop_ = 0;
    std::optional<Press> press_;
};

// The control of a list view window (null for other windows).
ListViewControl* listViewOf(const WindowObject& window);

}  // namespace platform::gui
