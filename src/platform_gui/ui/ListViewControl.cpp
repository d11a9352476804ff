// The list view kind's rows, states, columns and geometry over its
// QTreeWidget.
#include "ListViewControl.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <map>

#include "HostWidget.h"
#include "SystemMetrics.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// The item roles (column 0) that keep what Qt's item has no place for.
constexpr int kDataRole = Qt::UserRole;
// Holds the image index: a row's LVIF_IMAGE on row items and a column's LVCF_IMAGE on the header
// item.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;   // state bits other than selection and focus
constexpr int kFormatRole = Qt::UserRole + 3;  // a column's LVCFMT_* (header item)

// These two bits live only in Qt's selection model (selection and current index); they are
// stripped before anything is stored under kStateRole, and state() adds them back.
constexpr UINT kQtStates = LVIS_SELECTED | LVIS_FOCUSED;

// Rows as tall as the list says: Qt lays its rows out with the same height.
class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(QObject* parent, const ListViewControl& list) : QStyledItemDelegate(parent), list_(list) {}
    // Option and index are ignored, so every row gets the same height; the width of 1 does not
    // matter because the header's sections set the column widths.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(1, list_.rowHeight());
    }

private:
    const ListViewControl& list_;
};

// Used wherever text is measured, so a list with no font set measures with the stock GUI font.
HFONT fontOf(const WindowObject& window) {
    return window.font ? window.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace

// Rows are flat and undecorated, with zero indentation, so column 0 starts at the left edge. No
// section stretches and sections may be 0 wide, so each column keeps exactly the width given to
// it, and a new column starts at 0.
ListTree::ListTree(QWidget* parent) : HostedTree(parent) {
    setRootIsDecorated(false);
    setIndentation(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);
    header()->resizeSection(0, 0);
}

// Only the six navigation keys map to a cursor action; any other key gives nullopt. The result is
// the index Qt would move to, and the current index itself is not moved here.
std::optional<QModelIndex> ListTree::keyTarget(UINT vk) {
    static const std::map<UINT, CursorAction> moves = {
        {VK_UP, MoveUp},         {VK_DOWN, MoveDown}, {VK_PRIOR, MovePageUp},
        {VK_NEXT, MovePageDown}, {VK_HOME, MoveHome}, {VK_END, MoveEnd},
    };
    const auto move = moves.find(vk);
    if (move == moves.end()) return std::nullopt;
    return moveCursor(move->second, Qt::NoModifier);
}

// Both backgrounds start at the system window colour. The tree is a child of the host widget and
// is lowered beneath that widget's other children, so later siblings stay above it.
ListViewControl::ListViewControl(WindowObject& owner)
    : window(owner), background(GetSysColor(COLOR_WINDOW)), textBackground(GetSysColor(COLOR_WINDOW)) {
    tree = new ListTree(window.widget);
    tree->setItemDelegate(new RowDelegate(tree, *this));
    tree->lower();
    tree->show();
}

// The delegate asks this object for the row height: the tree goes first,
// even when its host widget is deleted later.
ListViewControl::~ListViewControl() {
    delete tree.data();
}

// Gives nullptr for any window whose class kind is not ListView, so callers may pass any window;
// for that kind the native object is taken to be this control.
ListViewControl* listViewOf(const WindowObject& window) {
    return window.windowClass.kind == WindowKind::ListView ? static_cast<ListViewControl*>(window.native.get())
                                                           : nullptr;
}

// Only marks work: the next sync() remeasures rows and re-lays out the header.
void ListViewControl::subclassed() {
    // The new handlers may answer WM_MEASUREITEM and HDM_LAYOUT otherwise.
    measureDue = true;
    layoutDue = true;
}

// The tree covers the whole client area, header included; the rows start below the header through
// the top margin that sync() sets once the pending layout runs.
void ListViewControl::place(const QRect& client) {
    if (!tree) return;
    tree->setGeometry(client);
    tree->lower();
    layoutDue = true;
}

// The caller's structure must begin with the NMHDR passed here. A child notifies its parent and a
// top-level window its owner. With no target, or while destroying, the result is 0, which an
// LVN_ITEMCHANGING caller reads as permission.
LRESULT ListViewControl::notify(NMHDR& header, UINT code) {
    header.hwndFrom = window.handle;
    header.idFrom = window.id;
    header.code = code;
    const HWND parent = window.isChild() ? window.parent : window.owner;
    if (!parent || window.destroying) return 0;
    return SendMessageW(parent, WM_NOTIFY, window.id, reinterpret_cast<LPARAM>(&header));
}

// ---- geometry ----

int ListViewControl::defaultRowHeight() const {
    // The row height is the font's text height plus 4, or the taller of the small and state icons
    // plus 1, whichever is larger: tmHeight 13 gives 17, and 20-pixel icons raise it to 21.
    const HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, fontOf(window));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    DeleteDC(dc);
    int icon = 0, unused = 0;
    for (const HIMAGELIST list : {images[LVSIL_SMALL], images[LVSIL_STATE]}) {
        int cy = 0;
        if (list && ImageList_GetIconSize(list, &unused, &cy)) icon = std::max(icon, cy + 1);
    }
    return std::max(metrics.tmHeight + 4, icon);
}

void ListViewControl::measure() {
    int height = defaultRowHeight();
    // Only owner-drawn child lists ask the parent, which gets the default height and may change
    // it. A reply of 0 becomes 1, so the divisions by rowHeight_ in countPerPage and hitTest never
    // divide by zero.
    if ((window.style & LVS_OWNERDRAWFIXED) && window.isChild()) {
        MEASUREITEMSTRUCT item;
        item.CtlType = ODT_LISTVIEW;
        item.CtlID = window.id;
        item.itemHeight = static_cast<UINT>(height);
        SendMessageW(window.parent, WM_MEASUREITEM, window.id, reinterpret_cast<LPARAM>(&item));
        height = static_cast<int>(item.itemHeight);
    }
    rowHeight_ = std::max(1, height);
}

// The header's HDM_LAYOUT handler fills pos and moves area.top down past itself; the rows then
// start at that top. With no header, or a zero reply, area.top stays 0.
void ListViewControl::layoutHeader() {
    const QRect client = window.clientArea();
    RECT area{0, 0, client.width(), client.height()};
    if (header) {
        WINDOWPOS pos;
        HDLAYOUT layout{&area, &pos};
        // The handler may destroy the list, hence alive(); the header is moved only when the
        // returned position or size differs from its current rectangle.
        if (SendMessageW(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)) && alive()) {
            RECT now;
            const auto object = windowObject(header);
            if (object) now = object->rect;
            if (object &&
                (now.left != pos.x || now.top != pos.y || object->width() != pos.cx || object->height() != pos.cy)) {
                SetWindowPos(header, nullptr, pos.x, pos.y, pos.cx, pos.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
    }
    // Keeps the rows' top inside the client area: with client height 100, an area.top of 20 stays
    // 20, -5 becomes 0 and 150 becomes 100.
    itemsTop_ = std::clamp<int>(area.top, 0, client.height());
}

// std::exchange clears each flag before its work, so a nested sync() from a notification handler
// does not repeat it. Measuring comes first because a new row height needs Qt's item layout redone
// and the top margin applied again. The scroll ranges are recomputed on every call.
void ListViewControl::sync() {
    if (!alive()) return;
    if (std::exchange(measureDue, false)) {
        measure();
        tree->doItemsLayout();
        layoutDue = true;
    }
    if (std::exchange(layoutDue, false)) {
        layoutHeader();
        // The HDM_LAYOUT handler may have destroyed the list.
        if (!alive()) return;
        tree->setTopMargin(itemsTop_);
    }
    setRanges();
}

// Qt lays its scroll ranges out later, after its own events: the list sets
// them at once from the same numbers.
void ListViewControl::setRanges() {
    // Vertical units are rows: 30 rows with 10 per page give range 0..20 and page step 10.
    // Horizontal units are pixels: a 500-pixel header in a 300-pixel client gives 0..200. When
    // everything fits, the maximum is 0.
    const int perPage = countPerPage();
    tree->verticalScrollBar()->setRange(0, std::max(0, count() - perPage));
    tree->verticalScrollBar()->setPageStep(std::max(1, perPage));
    const int width = window.clientArea().width();
    tree->horizontalScrollBar()->setRange(0, std::max(0, tree->header()->length() - width));
    tree->horizontalScrollBar()->setPageStep(std::max(1, width));
}

// Bars other than SB_VERT and SB_HORZ give nullopt. sync() runs first so the ranges reflect the
// current rows, columns and size.
std::optional<SCROLLINFO> ListViewControl::scrollInfo(int bar) {
    if (!alive() || (bar != SB_VERT && bar != SB_HORZ)) return std::nullopt;
    sync();
    const QScrollBar* scroll = bar == SB_VERT ? tree->verticalScrollBar() : tree->horizontalScrollBar();
    // Win32 units: rows and rows per page, or pixels.
    return scrollBarInfo(*scroll, bar == SB_VERT ? count() : tree->header()->length());
}

// The vertical range counts rows, so its value is the index of the first visible row.
int ListViewControl::topIndex() const {
    return tree ? tree->verticalScrollBar()->value() : 0;
}

// Only whole rows count: a client height of 200 with rows starting at 20 and 17 pixels high gives
// 180 / 17 = 10. A client area shorter than the header gives 0.
int ListViewControl::countPerPage() const {
    return std::max(0, (window.clientArea().height() - itemsTop_) / rowHeight_);
}

// Client coordinates. x moves left by the horizontal scroll, and rows above the top row get
// negative y: with itemsTop_ 20, top row 3 and height 17, row 5 starts at 20 + 2 * 17 = 54.
QRect ListViewControl::rowBounds(int row) const {
    const int left = -tree->horizontalScrollBar()->value();
    return QRect(left, itemsTop_ + (row - topIndex()) * rowHeight_, tree->header()->length(), rowHeight_);
}

// The section's viewport position already includes the horizontal scroll, so no offset is added
// here.
QRect ListViewControl::cellBounds(int row, int column) const {
    const QRect bounds = rowBounds(row);
    const QHeaderView* view = tree->header();
    return QRect(view->sectionViewportPosition(column), bounds.top(), view->sectionSize(column), bounds.height());
}

// The state image sits at the left edge of column 0. Its width is that of the state image list, or
// the small-icon metric when check boxes are on without one, or else 0.
QRect ListViewControl::stateIconBounds(int row) const {
    const QRect cell = cellBounds(row, 0);
    int width = 0, unused = 0;
    if (images[LVSIL_STATE]) {
        ImageList_GetIconSize(images[LVSIL_STATE], &width, &unused);
    } else if (extendedStyle & LVS_EX_CHECKBOXES) {
        width = GetSystemMetrics(SM_CXSMICON);
    }
    return QRect(cell.left(), cell.top(), width, cell.height());
}

// The small icon follows the state image and is 0 wide without a small image list.
QRect ListViewControl::iconBounds(int row) const {
    const QRect state = stateIconBounds(row);
    int width = 0, unused = 0;
    if (images[LVSIL_SMALL]) ImageList_GetIconSize(images[LVSIL_SMALL], &width, &unused);
    return QRect(state.left() + state.width(), state.top(), width, state.height());
}

// The label is the rest of column 0 after both images; its width is clamped at 0 when the column
// is narrower than the images.
QRect ListViewControl::labelBounds(int row) const {
    const QRect cell = cellBounds(row, 0);
    const QRect icon = iconBounds(row);
    const int left = icon.left() + icon.width();
    return QRect(left, cell.top(), std::max(0, cell.left() + cell.width() - left), cell.height());
}

// The info is reset to a miss first, so every early return leaves LVHT_NOWHERE and item -1. The
// row comes from y alone: with itemsTop_ 20, height 17 and top row 0, y 55 gives row (55 - 20) /
// 17 = 2. The parts are tried left to right; without full-row select, a point past column 0's
// label misses. logicalIndexAt gives -1 past the last section, and that is clamped to sub-item 0.
int ListViewControl::hitTest(LVHITTESTINFO& info) const {
    info.flags = LVHT_NOWHERE;
    info.iItem = -1;
    info.iSubItem = 0;
    const QPoint at(info.pt.x, info.pt.y);
    if (at.y() < itemsTop_ || at.y() >= window.clientArea().height()) return -1;
    const int row = topIndex() + (at.y() - itemsTop_) / rowHeight_;
    if (!valid(row) || !rowBounds(row).contains(at)) return -1;
    if (stateIconBounds(row).contains(at)) {
        info.flags = LVHT_ONITEMSTATEICON;
    } else if (iconBounds(row).contains(at)) {
        info.flags = LVHT_ONITEMICON;
    } else if (labelBounds(row).contains(at) || (extendedStyle & LVS_EX_FULLROWSELECT)) {
        info.flags = LVHT_ONITEMLABEL;
    } else {
        return -1;
    }
    info.iSubItem = std::max(0, tree->header()->logicalIndexAt(at.x()));
    info.iItem = row;
    return row;
}

// Moves by a row count relative to the current top; the whole client area is repainted only when
// moveScrollBar returns true.
void ListViewControl::scrollRows(int rows) {
    if (moveScrollBar(*tree->verticalScrollBar(), rows)) InvalidateRect(window.handle, nullptr, TRUE);
}

// The header is repainted too, because its columns shift with the horizontal scroll.
void ListViewControl::scrollPixels(int dx) {
    if (!moveScrollBar(*tree->horizontalScrollBar(), dx)) return;
    InvalidateRect(window.handle, nullptr, TRUE);
    if (header) InvalidateRect(header, nullptr, TRUE);
}

// With top 10 and 5 rows per page, row 3 scrolls by -7 (top 3), and row 16 scrolls by 16 - 5 + 1 -
// 10 = 2 (top 12, row 16 last). A page of at least 1 means a list too short for any row still
// brings the row to the top.
void ListViewControl::ensureVisible(int row) {
    const int top = topIndex(), perPage = std::max(1, countPerPage());
    if (row < top) {
        scrollRows(row - top);
    } else if (row >= top + perPage) {
        scrollRows(row - perPage + 1 - top);
    }
}

// ---- rows ----

int ListViewControl::count() const {
    return tree ? tree->topLevelItemCount() : 0;
}

// Gives null for any row that valid() rejects, so the row accessors below return their defaults
// for it.
QTreeWidgetItem* ListViewControl::item(int row) const {
    return valid(row) ? tree->topLevelItem(row) : nullptr;
}

QModelIndex ListViewControl::index(int row) const {
    return tree ? tree->model()->index(row, 0) : QModelIndex();
}

// Stored bits plus the two Qt-held bits: selected from the selection model, and focused when the
// current index is on this row.
UINT ListViewControl::state(int row) const {
    const QTreeWidgetItem* it = item(row);
    if (!it) return 0;
    UINT bits = it->data(0, kStateRole).toUInt();
    const QItemSelectionModel* selection = tree->selectionModel();
    if (selection->isSelected(index(row))) bits |= LVIS_SELECTED;
    if (selection->currentIndex().isValid() && selection->currentIndex().row() == row) bits |= LVIS_FOCUSED;
    return bits;
}

LPARAM ListViewControl::data(int row) const {
    const QTreeWidgetItem* it = item(row);
    return it ? static_cast<LPARAM>(it->data(0, kDataRole).toLongLong()) : 0;
}

// A missing row gives -1; a row inserted without LVIF_IMAGE holds 0.
int ListViewControl::image(int row) const {
    const QTreeWidgetItem* it = item(row);
    return it ? it->data(0, kImageRole).toInt() : -1;
}

// The range allows at least column 0, so text works before any column is inserted.
QString ListViewControl::text(int row, int column) const {
    const QTreeWidgetItem* it = item(row);
    return it && column >= 0 && column < std::max(1, columns) ? it->text(column) : QString();
}

bool ListViewControl::setText(int row, int column, const QString& text) {
    QTreeWidgetItem* it = item(row);
    if (!it || column < 0 || column >= std::max(1, columns)) return false;
    it->setText(column, text);
    InvalidateRect(window.handle, nullptr, TRUE);
    return true;
}

// A rejected sub-item stops the call before image or param is set. State is applied last, so the
// notifications changeState sends already carry the new lParam, which applyState reads through
// data(row).
bool ListViewControl::setItem(const LVITEMW& description) {
    QTreeWidgetItem* it = item(description.iItem);
    if (!it) return false;
    if ((description.mask & LVIF_TEXT) &&
        !setText(description.iItem, description.iSubItem,
                 description.pszText ? QString::fromUtf16(description.pszText) : QString())) {
        return false;
    }
    if (description.mask & LVIF_IMAGE) it->setData(0, kImageRole, description.iImage);
    if (description.mask & LVIF_PARAM) it->setData(0, kDataRole, static_cast<qlonglong>(description.lParam));
    InvalidateRect(window.handle, nullptr, TRUE);
    if (description.mask & LVIF_STATE) return changeState(description.iItem, description.stateMask, description.state);
    return true;
}

// Only the fields named in mask are written. Text is cut to cchTextMax - 1 characters plus a
// terminator, so "Hello" in a 4-character buffer becomes "Hel"; a null or empty buffer skips the
// text and the call still succeeds. State is limited to stateMask.
bool ListViewControl::getItem(LVITEMW& description) const {
    if (!valid(description.iItem)) return false;
    const int row = description.iItem;
    if (description.mask & LVIF_TEXT) {
        if (description.iSubItem < 0 || description.iSubItem >= std::max(1, columns)) return false;
        if (description.pszText && description.cchTextMax > 0) {
            const std::u16string value = text(row, description.iSubItem).toStdU16String();
            const size_t n = std::min(value.size(), static_cast<size_t>(description.cchTextMax - 1));
            std::copy_n(value.data(), n, description.pszText);
            description.pszText[n] = u'\0';
        }
    }
    if (description.mask & LVIF_IMAGE) description.iImage = image(row);
    if (description.mask & LVIF_PARAM) description.lParam = data(row);
    if (description.mask & LVIF_STATE) description.state = state(row) & description.stateMask;
    return true;
}

// The new state merges value into the old state under mask: old 3 (selected and focused), mask
// LVIS_SELECTED and value 0 give 1. No change means success without notifications; a non-zero
// LVN_ITEMCHANGING reply vetoes the change and returns false.
bool ListViewControl::applyState(int row, UINT mask, UINT value) {
    const UINT old = state(row);
    const UINT next = (old & ~mask) | (value & mask);
    if (next == old) return true;
    const QPersistentModelIndex at(index(row));
    NMLISTVIEW change;
    change.iItem = row;
    change.uChanged = LVIF_STATE;
    change.uOldState = old;
    change.uNewState = next;
    change.lParam = data(row);
    if (notify(change.hdr, LVN_ITEMCHANGING) != 0) return false;
    // The handler may have deleted the row (or rows before it): the change
    // is dropped, or goes to the row where it is now.
    if (!alive() || !at.isValid()) return false;
    row = at.row();
    // Selection goes to Qt's selection model, and focus to the current index with NoUpdate, so
    // moving focus leaves the selection untouched.
    QItemSelectionModel* selection = tree->selectionModel();
    if ((old ^ next) & LVIS_SELECTED) {
        selection->select(at, ((next & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                  QItemSelectionModel::Rows);
    }
    if ((old ^ next) & LVIS_FOCUSED) {
        selection->setCurrentIndex((next & LVIS_FOCUSED) ? QModelIndex(at) : QModelIndex(),
                                   QItemSelectionModel::NoUpdate);
    }
    item(row)->setData(0, kStateRole, next & ~kQtStates);
    const QRect bounds = rowBounds(row);
    // QRect's right and bottom are inclusive and RECT's are exclusive, hence the +1: only the
    // changed row is repainted.
    const RECT dirty{bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1};
    InvalidateRect(window.handle, &dirty, TRUE);
    change.iItem = row;
    notify(change.hdr, LVN_ITEMCHANGED);
    return true;
}

// Focus is kept on one row and, in single-selection lists, selection too: the other rows are
// cleared first, each with its own notifications. Any handler may delete rows, so the persistent
// index and alive() are checked before the final change. Clearing a bit skips these steps.
bool ListViewControl::changeState(int row, UINT mask, UINT value) {
    if (!valid(row)) return false;
    const QPersistentModelIndex at(index(row));
    if ((mask & value & LVIS_FOCUSED)) {
        const QModelIndex focused = tree->selectionModel()->currentIndex();
        if (focused.isValid() && focused.row() != row) applyState(focused.row(), LVIS_FOCUSED, 0);
    }
    if ((mask & value & LVIS_SELECTED) && (window.style & LVS_SINGLESEL)) {
        for (int other = 0; alive() && at.isValid() && other < count(); ++other) {
            if (other != at.row() && (state(other) & LVIS_SELECTED)) applyState(other, LVIS_SELECTED, 0);
        }
    }
    if (!alive() || !at.isValid()) return false;
    return applyState(at.row(), mask, value);
}

// Deselects every other row and then selects and focuses this one; an invalid row, such as -1,
// only clears the selection. count() is reread on each pass because handlers may remove rows.
void ListViewControl::selectOnly(int row) {
    const QPersistentModelIndex at(index(row));
    for (int other = 0; alive() && other < count(); ++other) {
        if ((!at.isValid() || other != at.row()) && (state(other) & LVIS_SELECTED)) applyState(other, LVIS_SELECTED, 0);
    }
    if (alive() && at.isValid()) changeState(at.row(), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// A negative row fails and a row past the end appends: with 3 rows, iItem 10 gives 3. Only column
// 0's text is taken. Image and param default to 0, and only the state bits in stateMask are kept.
int ListViewControl::insert(const LVITEMW& description) {
    if (!tree || description.iItem < 0) return -1;
    const int row = std::min(description.iItem, count());
    auto* created = new QTreeWidgetItem;
    if ((description.mask & LVIF_TEXT) && description.pszText)
        created->setText(0, QString::fromUtf16(description.pszText));
    created->setData(0, kImageRole, (description.mask & LVIF_IMAGE) ? description.iImage : 0);
    created->setData(0, kDataRole, static_cast<qlonglong>((description.mask & LVIF_PARAM) ? description.lParam : 0));
    UINT bits = (description.mask & LVIF_STATE) ? (description.state & description.stateMask) : 0;
    // A check box list starts every row unchecked (state image 1).
    if ((extendedStyle & LVS_EX_CHECKBOXES) && !(bits & LVIS_STATEIMAGEMASK)) bits |= INDEXTOSTATEIMAGEMASK(1);
    created->setData(0, kStateRole, bits & ~kQtStates);
    tree->insertTopLevelItem(row, created);
    // The initial selection and focus go straight to Qt, with no LVN_ITEMCHANGING or
    // LVN_ITEMCHANGED; only LVN_INSERTITEM is sent.
    if (bits & LVIS_SELECTED)
        tree->selectionModel()->select(index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (bits & LVIS_FOCUSED) tree->selectionModel()->setCurrentIndex(index(row), QItemSelectionModel::NoUpdate);
    InvalidateRect(window.handle, nullptr, TRUE);
    NMLISTVIEW inserted;
    inserted.iItem = row;
    inserted.lParam = data(row);
    notify(inserted.hdr, LVN_INSERTITEM);
    return row;
}

// LVN_DELETEITEM goes out while the row and its lParam still exist. If the handler removed the row
// or destroyed the list, the call still reports success.
bool ListViewControl::remove(int row) {
    if (!valid(row)) return false;
    const QPersistentModelIndex at(index(row));
    NMLISTVIEW deleted;
    deleted.iItem = row;
    deleted.lParam = data(row);
    notify(deleted.hdr, LVN_DELETEITEM);
    if (!alive() || !at.isValid()) return true;
    // The focus does not move on to another row, as Qt's current index would.
    if (tree->selectionModel()->currentIndex().row() == at.row())
        tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    // takeTopLevelItem detaches the item, and the delete frees it.
    delete tree->takeTopLevelItem(at.row());
    InvalidateRect(window.handle, nullptr, TRUE);
    return true;
}

// A non-zero reply to LVN_DELETEALLITEMS suppresses the per-row LVN_DELETEITEM. The current index
// is cleared before clear(), as in remove(), and the view scrolls back to the first row.
bool ListViewControl::removeAll() {
    if (!tree) return false;
    NMLISTVIEW all;
    const bool quiet = notify(all.hdr, LVN_DELETEALLITEMS) != 0;
    for (int row = 0; !quiet && alive() && row < count(); ++row) {
        NMLISTVIEW deleted;
        deleted.iItem = row;
        deleted.lParam = data(row);
        notify(deleted.hdr, LVN_DELETEITEM);
    }
    if (!alive()) return true;
    tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    tree->clear();
    tree->verticalScrollBar()->setValue(0);
    InvalidateRect(window.handle, nullptr, TRUE);
    return true;
}

// compare receives each row's lParam, not its index, and a negative result puts the first row
// ahead; stable_sort keeps equal rows in order. Selection is recorded per item and focus by item
// pointer, and both are reapplied after the reorder without notifications.
bool ListViewControl::sort(PFNLVCOMPARE compare, LPARAM context) {
    if (!compare || !tree) return false;
    // Taking the items out loses Qt's selection: the rows keep theirs.
    const QModelIndex focused = tree->selectionModel()->currentIndex();
    QTreeWidgetItem* focusItem = focused.isValid() ? item(focused.row()) : nullptr;
    std::vector<std::pair<QTreeWidgetItem*, bool>> rows;
    for (int row = 0; row < count(); ++row) rows.emplace_back(item(row), (state(row) & LVIS_SELECTED) != 0);
    // takeChildren detaches every row without deleting it; the same items go back in the sorted
    // order below.
    const QList<QTreeWidgetItem*> taken = tree->invisibleRootItem()->takeChildren();
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return compare(a.first->data(0, kDataRole).toLongLong(), b.first->data(0, kDataRole).toLongLong(), context) < 0;
    });
    QList<QTreeWidgetItem*> ordered;
    for (const auto& row : rows) ordered.append(row.first);
    tree->addTopLevelItems(ordered);
    for (int row = 0; row < count(); ++row) {
        if (rows[static_cast<size_t>(row)].second)
            tree->selectionModel()->select(index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (rows[static_cast<size_t>(row)].first == focusItem)
            tree->selectionModel()->setCurrentIndex(index(row), QItemSelectionModel::NoUpdate);
    }
    InvalidateRect(window.handle, nullptr, TRUE);
    return true;
}

// ---- columns ----

QHeaderView* ListViewControl::columnView() const {
    return tree ? tree->header() : nullptr;
}

// The position is clamped to the column count, so inserting past the end appends. For the first
// column, Qt's tree already has one column, so nothing shifts. The new column starts empty,
// left-aligned, with no image and width 0 before the description is applied.
int ListViewControl::insertColumn(int column, const LVCOLUMNW& description) {
    if (!tree || column < 0) return -1;
    column = std::min(column, columns);
    if (columns > 0) {
        // QTreeWidget only adds columns at the end: the texts move right.
        tree->setColumnCount(columns + 1);
        QTreeWidgetItem* titles = tree->headerItem();
        // Copying runs right to left so each column is read before it is overwritten: with 2
        // columns, inserting at 0 copies 1 into 2 and then 0 into 1.
        for (int c = columns; c > column; --c) {
            titles->setText(c, titles->text(c - 1));
            titles->setData(c, kFormatRole, titles->data(c - 1, kFormatRole));
            titles->setData(c, kImageRole, titles->data(c - 1, kImageRole));
            tree->setColumnWidth(c, tree->columnWidth(c - 1));
            for (int row = 0; row < count(); ++row) item(row)->setText(c, item(row)->text(c - 1));
        }
        for (int row = 0; row < count(); ++row) item(row)->setText(column, QString());
    }
    ++columns;
    QTreeWidgetItem* titles = tree->headerItem();
    titles->setText(column, QString());
    titles->setData(column, kFormatRole, LVCFMT_LEFT);
    titles->setData(column, kImageRole, -1);
    tree->setColumnWidth(column, 0);
    setColumn(column, description);
    return column;
}

// Only the masked fields change, text only when the pointer is non-null, and a negative width
// becomes 0. The header is re-laid out on the next sync(), and both the list and the header
// repaint.
bool ListViewControl::setColumn(int column, const LVCOLUMNW& description) {
    if (!tree || column < 0 || column >= columns) return false;
    QTreeWidgetItem* titles = tree->headerItem();
    if ((description.mask & LVCF_TEXT) && description.pszText)
        titles->setText(column, QString::fromUtf16(description.pszText));
    if (description.mask & LVCF_FMT) titles->setData(column, kFormatRole, description.fmt);
    if (description.mask & LVCF_IMAGE) titles->setData(column, kImageRole, description.iImage);
    if (description.mask & LVCF_WIDTH) tree->setColumnWidth(column, std::max(0, description.cx));
    layoutDue = true;
    InvalidateRect(window.handle, nullptr, TRUE);
    if (header) InvalidateRect(header, nullptr, TRUE);
    return true;
}

// iOrder is the column's visual position in the header. Text is truncated and terminated as in
// getItem.
bool ListViewControl::getColumn(int column, LVCOLUMNW& description) const {
    if (!tree || column < 0 || column >= columns) return false;
    const QTreeWidgetItem* titles = tree->headerItem();
    if (description.mask & LVCF_FMT) description.fmt = titles->data(column, kFormatRole).toInt();
    if (description.mask & LVCF_WIDTH) description.cx = tree->columnWidth(column);
    if (description.mask & LVCF_IMAGE) description.iImage = titles->data(column, kImageRole).toInt();
    if (description.mask & LVCF_SUBITEM) description.iSubItem = column;
    if (description.mask & LVCF_ORDER) description.iOrder = tree->header()->visualIndex(column);
    if ((description.mask & LVCF_TEXT) && description.pszText && description.cchTextMax > 0) {
        const std::u16string text = titles->text(column).toStdU16String();
        const size_t n = std::min(text.size(), static_cast<size_t>(description.cchTextMax - 1));
        std::copy_n(text.data(), n, description.pszText);
        description.pszText[n] = u'\0';
    }
    return true;
}

// A column with no stored format reads as 0, which is LVCFMT_LEFT.
int ListViewControl::columnFormat(int column) const {
    return tree ? tree->headerItem()->data(column, kFormatRole).toInt() : LVCFMT_LEFT;
}

QString ListViewControl::columnTitle(int column) const {
    return tree ? tree->headerItem()->text(column) : QString();
}

int ListViewControl::columnImage(int column) const {
    return tree ? tree->headerItem()->data(column, kImageRole).toInt() : -1;
}

// The widest text of the column over all rows, in the list's font, plus 12 pixels; column 0 adds
// the state and small image widths. For example, 80 pixels of text with two 16-pixel images gives
// 124. With no rows, only the image widths plus 12 remain.
int ListViewControl::contentWidth(int column) {
    const HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, fontOf(window));
    int widest = 0;
    for (int row = 0; row < count(); ++row) {
        const std::u16string text = item(row)->text(column).toStdU16String();
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    DeleteDC(dc);
    const int icons = column == 0 ? stateIconBounds(0).width() + iconBounds(0).width() : 0;
    return widest + icons + 12;
}

}  // namespace platform::gui
