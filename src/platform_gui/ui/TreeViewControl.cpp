// The tree view kind's items, selection, expansion and geometry over its
// QTreeWidget.
#include "TreeViewControl.h"

#include <QScrollBar>
#include <algorithm>

#include "HostWidget.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// The item roles (column 0) that keep what Qt's item has no place for.
constexpr int kHandleRole = Qt::UserRole;
// The item data (lParam), kept as qlonglong.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kSelectedImageRole = Qt::UserRole + 3;
constexpr int kStateRole = Qt::UserRole + 4;     // state bits other than the selection
constexpr int kChildrenRole = Qt::UserRole + 5;  // -1: count the child items; 0 or 1 as set
constexpr int kWidthRole = Qt::UserRole + 6;     // the text's width, once measured

// Handles are never reused, in any tree of the process (UI thread only).
uintptr_t lastHandle = 0;

// Falls back to the stock GUI font, so measure always has a font to select.
HFONT fontOf(const WindowObject& window) {
    return window.font ? window.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The item's place among its siblings' parent (the invisible root for a
// root item).
QTreeWidgetItem* parentOf(QTreeWidgetItem* item) {
    return item->parent() ? item->parent() : item->treeWidget()->invisibleRootItem();
}

// A step of 1 gives the next sibling and -1 the previous one; an index outside the parent's
// children (e.g. -1 for the first child) yields null.
QTreeWidgetItem* sibling(QTreeWidgetItem* item, int step) {
    QTreeWidgetItem* parent = parentOf(item);
    return parent->child(parent->indexOfChild(item) + step);
}

// True when item is ancestor itself or lies anywhere beneath it; a null item gives false.
bool contains(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item) {
    for (; item; item = item->parent()) {
        if (item == ancestor) return true;
    }
    return false;
}

// Builds the shown rows depth-first, going into a child only while its stored state has
// TVIS_EXPANDED; Qt's own expansion plays no part. Roots A (expanded, children B and C) and D give
// A, B, C, D.
void collectRows(QTreeWidgetItem* parent, std::vector<QTreeWidgetItem*>& rows) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        rows.push_back(child);
        if (child->data(0, kStateRole).toUInt() & TVIS_EXPANDED) collectRows(child, rows);
    }
}

}  // namespace

// Qt's expansion and autoscroll are turned off: expansion lives in the state role, and scrolling
// in the scroll bars as rows and pixels.
ItemTree::ItemTree(QWidget* parent) : HostedTree(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemsExpandable(false);
    setAutoScroll(false);
}

// measureDc_ is a memory DC used only for text measurement; the destructor deletes it.
TreeViewControl::TreeViewControl(WindowObject& owner) : window(owner), measureDc_(CreateCompatibleDC(nullptr)) {
    tree = new ItemTree(window.widget);
    // Placed at the bottom of the host widget's stacking order.
    tree->lower();
    tree->show();
}

TreeViewControl::~TreeViewControl() {
    delete tree.data();
    DeleteDC(measureDc_);
}

// Only windows whose class kind is TreeView carry a TreeViewControl as their native part; the
// static_cast relies on that.
TreeViewControl* treeViewOf(const WindowObject& window) {
    return window.windowClass.kind == WindowKind::TreeView ? static_cast<TreeViewControl*>(window.native.get())
                                                           : nullptr;
}

void TreeViewControl::place(const QRect& client) {
    if (!tree) return;
    tree->setGeometry(client);
    tree->lower();
}

// Fills the header and sends WM_NOTIFY to the parent, or to the owner for a top-level tree. While
// the message is out, the items in about are busy, so removing them or their ancestors is deferred
// to pending_. After it returns, the pending removals run. Without a receiver, or while the window
// is destroyed, nothing is sent and 0 is returned.
LRESULT TreeViewControl::notify(NMHDR& header, UINT code, std::initializer_list<HTREEITEM> about) {
    header.hwndFrom = window.handle;
    header.idFrom = window.id;
    header.code = code;
    const HWND parent = window.isChild() ? window.parent : window.owner;
    if (!parent || window.destroying) return 0;
    for (const HTREEITEM item : about) {
        // Null handles are skipped. Nested notifications push the same handle again, and each
        // erase removes one occurrence, so the counts stay balanced.
        if (item) busy_.push_back(item);
    }
    const LRESULT result = SendMessageW(parent, WM_NOTIFY, window.id, reinterpret_cast<LPARAM>(&header));
    for (const HTREEITEM item : about) {
        if (item) busy_.erase(std::find(busy_.begin(), busy_.end(), item));
    }
    // The handler may have destroyed the control, so pending removals run only while it is
    // alive().
    if (alive()) removePending();
    return result;
}

// ---- items ----

QTreeWidgetItem* TreeViewControl::find(HTREEITEM handle) const {
    if (!tree) return nullptr;
    // A deleted item's handle has been erased by forget, so it is refused like an unknown one.
    const auto it = items_.find(reinterpret_cast<uintptr_t>(handle));
    return it == items_.end() ? nullptr : it->second;
}

HTREEITEM TreeViewControl::handleOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(item->data(0, kHandleRole).toULongLong()))
                : nullptr;
}

UINT TreeViewControl::state(const QTreeWidgetItem* item) const {
    const UINT bits = item->data(0, kStateRole).toUInt();
    // Selection is never stored; TVIS_SELECTED comes from Qt's current item.
    return tree->currentItem() == item ? bits | TVIS_SELECTED : bits;
}

bool TreeViewControl::hasChildren(const QTreeWidgetItem* item) const {
    const int children = item->data(0, kChildrenRole).toInt();
    // A role value of 1 or 0 is what was set; -1 counts the real children.
    return children > 0 || (children < 0 && item->childCount() > 0);
}

void TreeViewControl::setStateBits(QTreeWidgetItem* item, UINT bits) {
    const UINT old = item->data(0, kStateRole).toUInt();
    bits &= ~TVIS_SELECTED;
    if (bits == old) return;
    item->setData(0, kStateRole, bits);
    // A change of expansion changes the rows, so they are rebuilt and the whole control repainted;
    // any other change repaints only the item's row.
    if ((old ^ bits) & TVIS_EXPANDED) {
        rowsDue_ = true;
        InvalidateRect(window.handle, nullptr, TRUE);
    } else {
        invalidateItem(item);
    }
}

HTREEITEM TreeViewControl::insert(const TVINSERTSTRUCTW& insert) {
    if (!tree) return nullptr;
    // Both a null hParent and TVI_ROOT mean a root item.
    QTreeWidgetItem* parent =
        insert.hParent == TVI_ROOT || !insert.hParent ? tree->invisibleRootItem() : find(insert.hParent);
    if (!parent) return nullptr;
    // Any hInsertAfter other than TVI_FIRST or TVI_LAST must be a child of the parent, else
    // insertion fails. After the child at index 2, the new item goes to index 3.
    int at = parent->childCount();
    if (insert.hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (insert.hInsertAfter != TVI_LAST) {
        QTreeWidgetItem* after = find(insert.hInsertAfter);
        if (!after || parent->indexOfChild(after) < 0) return nullptr;
        at = parent->indexOfChild(after) + 1;
    }
    const TVITEMW& item = insert.item;
    auto* created = new QTreeWidgetItem;
    // Handles count up from 1 across all trees, so no valid handle is null.
    const uintptr_t handle = ++lastHandle;
    created->setData(0, kHandleRole, static_cast<qulonglong>(handle));
    if ((item.mask & TVIF_TEXT) && item.pszText) created->setText(0, QString::fromUtf16(item.pszText));
    created->setData(0, kImageRole, (item.mask & TVIF_IMAGE) ? item.iImage : 0);
    created->setData(0, kSelectedImageRole, (item.mask & TVIF_SELECTEDIMAGE) ? item.iSelectedImage : 0);
    created->setData(0, kDataRole, static_cast<qlonglong>((item.mask & TVIF_PARAM) ? item.lParam : 0));
    // Without TVIF_CHILDREN, -1 makes the real children count; any nonzero cChildren is stored as
    // 1.
    created->setData(0, kChildrenRole, (item.mask & TVIF_CHILDREN) ? (item.cChildren != 0 ? 1 : 0) : -1);
    const UINT bits = (item.mask & TVIF_STATE) ? (item.state & item.stateMask) : 0;
    // A new item never enters as selected; only select moves the selection.
    created->setData(0, kStateRole, bits & ~TVIS_SELECTED);
    // -1 marks the text width as not yet measured.
    created->setData(0, kWidthRole, -1);
    parent->insertChild(at, created);
    items_[handle] = created;
    rowsDue_ = true;
    InvalidateRect(window.handle, nullptr, TRUE);
    return reinterpret_cast<HTREEITEM>(handle);
}

bool TreeViewControl::busy(const QTreeWidgetItem* item) const {
    // An item is busy while any item named by an ongoing notification is that item or lies beneath
    // it.
    return std::any_of(busy_.begin(), busy_.end(), [&](HTREEITEM each) { return contains(item, find(each)); });
}

void TreeViewControl::forget(QTreeWidgetItem* item) {
    // Unmaps the item and all its descendants, so all their handles become unknown.
    items_.erase(reinterpret_cast<uintptr_t>(handleOf(item)));
    for (int i = 0; i < item->childCount(); ++i) forget(item->child(i));
}

// As the system does, the selection goes to the next sibling, else the
// previous one, else the parent; when that is refused, there is none.
void TreeViewControl::moveCaretOutOf(QTreeWidgetItem* item) {
    // Nothing to do unless the selection is the item or one of its descendants.
    if (!contains(item, tree->currentItem())) return;
    QTreeWidgetItem* heir = sibling(item, 1);
    if (!heir) heir = sibling(item, -1);
    if (!heir) heir = item->parent();
    // The handle is kept because select notifies, and the handler may delete the item; it is
    // looked up again afterwards.
    const HTREEITEM handle = handleOf(item);
    select(handleOf(heir), TVC_UNKNOWN);
    item = find(handle);
    // When the change was vetoed, or the new selection still lies inside the item, the selection
    // is cleared without a notification.
    if (!alive() || !item || !contains(item, tree->currentItem())) return;
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
}

bool TreeViewControl::remove(HTREEITEM handle) {
    // A null handle or TVI_ROOT deletes every item.
    if (!handle || handle == TVI_ROOT) return removeAll();
    QTreeWidgetItem* item = find(handle);
    if (!item) return false;
    // For a busy item the selection is not moved now; the deferred removal moves it when it runs.
    if (!busy(item)) {
        moveCaretOutOf(item);
        item = find(handle);
        // The selection handler may have deleted the item or the control; the removal still counts
        // as done.
        if (!alive() || !item) return true;
    }
    if (busy(item)) {
        // A handle enters the pending list at most once; the call reports success although the
        // item stays for now.
        if (std::find(pending_.begin(), pending_.end(), handle) == pending_.end()) pending_.push_back(handle);
        return true;
    }
    forget(item);
    delete item;
    rowsDue_ = true;
    InvalidateRect(window.handle, nullptr, TRUE);
    return true;
}

bool TreeViewControl::removeAll() {
    if (!tree) return false;
    // The selection first goes to none with notifications; if the handler vetoes, it is cleared
    // anyway.
    if (tree->currentItem()) select(nullptr, TVC_UNKNOWN);
    if (!alive()) return true;
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
    std::vector<HTREEITEM> roots;
    // Root handles are gathered first, because each removal changes the top-level list and its
    // notifications may add or delete items.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) roots.push_back(handleOf(tree->topLevelItem(i)));
    for (const HTREEITEM root : roots) {
        if (!alive()) break;
        remove(root);
    }
    return true;
}

void TreeViewControl::removePending() {
    // An item that is still busy is skipped. After each removal the scan restarts at 0, since the
    // removal's notifications may have changed pending_.
    for (size_t i = 0; alive() && i < pending_.size();) {
        const HTREEITEM handle = pending_[i];
        QTreeWidgetItem* item = find(handle);
        if (item && busy(item)) {
            ++i;
            continue;
        }
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        // Deleting may notify, which may change the list: it is read again.
        if (item) remove(handle);
        i = 0;
    }
}

HTREEITEM TreeViewControl::next(HTREEITEM handle, UINT code) {
    if (!tree) return nullptr;
    // The first root; null for an empty tree.
    if (code == TVGN_ROOT) return handleOf(tree->topLevelItem(0));
    if (code == TVGN_CARET) return handleOf(tree->currentItem());
    if (code == TVGN_FIRSTVISIBLE) {
        sync();
        const int top = topRow();
        // The row at the vertical scroll value: a value of 3 gives the fourth shown row.
        return top < static_cast<int>(rows().size()) ? handleOf(rows()[static_cast<size_t>(top)]) : nullptr;
    }
    // The child of a null handle or TVI_ROOT is the first root.
    if (code == TVGN_CHILD && (!handle || handle == TVI_ROOT)) return handleOf(tree->topLevelItem(0));
    QTreeWidgetItem* item = find(handle);
    if (!item) return nullptr;
    switch (code) {
        case TVGN_NEXT:
            return handleOf(sibling(item, 1));
        case TVGN_PARENT:
            return handleOf(item->parent());
        case TVGN_CHILD:
            return handleOf(item->child(0));
        case TVGN_NEXTVISIBLE: {
            // An item inside a collapsed parent has row -1 and gets null, as does the last shown
            // row.
            const int row = rowOf(item);
            return row >= 0 && row + 1 < static_cast<int>(rows().size())
                       ? handleOf(rows()[static_cast<size_t>(row + 1)])
                       : nullptr;
        }
        default:
            return nullptr;
    }
}

// Fills what notifications carry: the handle, the full state under mask 0xFFFF and lParam; full
// adds the images and the children flag. For a null item, such as no previous selection, only the
// mask is set.
void TreeViewControl::describe(const QTreeWidgetItem* item, TVITEMW& description, bool full) const {
    description.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    if (full) description.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    if (!item) return;
    description.hItem = handleOf(item);
    description.state = state(item);
    description.stateMask = 0xFFFF;
    description.lParam = static_cast<LPARAM>(item->data(0, kDataRole).toLongLong());
    if (!full) return;
    description.iImage = item->data(0, kImageRole).toInt();
    description.iSelectedImage = item->data(0, kSelectedImageRole).toInt();
    description.cChildren = hasChildren(item) ? 1 : 0;
}

bool TreeViewControl::getItem(TVITEMW& description) const {
    const QTreeWidgetItem* item = find(description.hItem);
    if (!item) return false;
    // Copies at most cchTextMax - 1 characters plus a terminator: "Folder" with cchTextMax 4 gives
    // "Fol".
    if ((description.mask & TVIF_TEXT) && description.pszText && description.cchTextMax > 0) {
        const std::u16string text = item->text(0).toStdU16String();
        const size_t n = std::min(text.size(), static_cast<size_t>(description.cchTextMax - 1));
        std::copy_n(text.data(), n, description.pszText);
        description.pszText[n] = u'\0';
    }
    if (description.mask & TVIF_IMAGE) description.iImage = item->data(0, kImageRole).toInt();
    if (description.mask & TVIF_SELECTEDIMAGE) description.iSelectedImage = item->data(0, kSelectedImageRole).toInt();
    if (description.mask & TVIF_PARAM) description.lParam = static_cast<LPARAM>(item->data(0, kDataRole).toLongLong());
    // Only the state bits the caller's stateMask asks for are returned.
    if (description.mask & TVIF_STATE) description.state = state(item) & description.stateMask;
    if (description.mask & TVIF_CHILDREN) description.cChildren = hasChildren(item) ? 1 : 0;
    return true;
}

// The selection changes only through TVM_SELECTITEM: TVIS_SELECTED is not
// set here.
bool TreeViewControl::setItem(const TVITEMW& description) {
    QTreeWidgetItem* item = find(description.hItem);
    if (!item) return false;
    if (description.mask & TVIF_TEXT) {
        item->setText(0, description.pszText ? QString::fromUtf16(description.pszText) : QString());
        // New text drops the cached width, so the next layout measures it again.
        item->setData(0, kWidthRole, -1);
    }
    if (description.mask & TVIF_IMAGE) item->setData(0, kImageRole, description.iImage);
    if (description.mask & TVIF_SELECTEDIMAGE) item->setData(0, kSelectedImageRole, description.iSelectedImage);
    if (description.mask & TVIF_PARAM) item->setData(0, kDataRole, static_cast<qlonglong>(description.lParam));
    if (description.mask & TVIF_CHILDREN) item->setData(0, kChildrenRole, description.cChildren != 0 ? 1 : 0);
    invalidateItem(item);
    if (description.mask & TVIF_STATE) {
        const UINT old = item->data(0, kStateRole).toUInt();
        // Only bits inside stateMask change. Setting TVIS_EXPANDED this way sends no
        // TVN_ITEMEXPANDING.
        setStateBits(item, (old & ~description.stateMask) | (description.state & description.stateMask));
    }
    return true;
}

// ---- changes ----

bool TreeViewControl::expand(HTREEITEM handle, UINT action, bool byInput) {
    QTreeWidgetItem* item = find(handle);
    if (!item) return false;
    const UINT bits = state(item);
    const bool expanded = (bits & TVIS_EXPANDED) != 0;
    // TVE_TOGGLE becomes the opposite of the current expansion.
    if (action == TVE_TOGGLE) action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    if (action != TVE_EXPAND && action != TVE_COLLAPSE) return false;
    // Expanding an expanded item, collapsing a collapsed one or expanding an item without children
    // fails without notifying.
    if ((action == TVE_EXPAND) == expanded || (action == TVE_EXPAND && !hasChildren(item))) return false;
    // Input always notifies; other calls notify only while TVIS_EXPANDEDONCE is clear.
    const bool tell = byInput || !(bits & TVIS_EXPANDEDONCE);
    NMTREEVIEWW change;
    change.action = action;
    describe(item, change.itemNew, true);
    // A nonzero answer to TVN_ITEMEXPANDING vetoes the change.
    if (tell && notify(change.hdr, TVN_ITEMEXPANDING, {handle}) != 0) return false;
    item = find(handle);
    if (!alive() || !item) return false;
    // The stored bits are read again, as the handler may have changed them.
    const UINT now = item->data(0, kStateRole).toUInt();
    // Expanding sets TVIS_EXPANDED and TVIS_EXPANDEDONCE; collapsing clears only TVIS_EXPANDED, so
    // the once bit stays.
    setStateBits(item, action == TVE_EXPAND ? now | TVIS_EXPANDED | TVIS_EXPANDEDONCE : now & ~TVIS_EXPANDED);
    // A collapsed item takes the selection from the items it hides.
    if (action == TVE_COLLAPSE && tree->currentItem() != item && contains(item, tree->currentItem()))
        select(handle, TVC_UNKNOWN);
    item = find(handle);
    // TVN_ITEMEXPANDED follows only when TVN_ITEMEXPANDING was sent.
    if (!tell || !alive() || !item) return true;
    describe(item, change.itemNew, true);
    notify(change.hdr, TVN_ITEMEXPANDED, {handle});
    return true;
}

bool TreeViewControl::select(HTREEITEM handle, UINT cause) {
    // A null handle asks for no selection.
    QTreeWidgetItem* item = handle ? find(handle) : nullptr;
    if (handle && !item) return false;
    QTreeWidgetItem* old = tree->currentItem();
    // Selecting the current item again sends nothing and succeeds.
    if (old == item) return true;
    const HTREEITEM oldHandle = handleOf(old);
    NMTREEVIEWW change;
    change.action = cause;
    describe(old, change.itemOld, false);
    describe(item, change.itemNew, false);
    // Both handles are busy during the notifications, so a handler that deletes either item has
    // the removal deferred.
    if (notify(change.hdr, TVN_SELCHANGING, {oldHandle, handle}) != 0 || !alive()) return false;
    item = handle ? find(handle) : nullptr;
    if (handle && !item) return false;
    invalidateItem(tree->currentItem());
    if (item) {
        tree->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    } else {
        tree->setCurrentItem(nullptr);
        tree->clearSelection();
    }
    invalidateItem(item);
    // itemOld is refreshed only if the old item still exists; otherwise it keeps what
    // TVN_SELCHANGING carried.
    if (QTreeWidgetItem* left = find(oldHandle)) describe(left, change.itemOld, false);
    describe(item, change.itemNew, false);
    notify(change.hdr, TVN_SELCHANGED, {oldHandle, handle});
    // The new selection is scrolled into view, which may expand its ancestors.
    if (alive() && handle && find(handle)) ensureVisible(handle);
    return true;
}

bool TreeViewControl::ensureVisible(HTREEITEM handle) {
    QTreeWidgetItem* item = find(handle);
    if (!item) return false;
    std::vector<HTREEITEM> parents;
    // Ancestors are gathered nearest first and expanded from the outermost in. Each is looked up
    // again, as expansion notifications may delete items.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        parents.push_back(handleOf(parent));
    for (auto parent = parents.rbegin(); parent != parents.rend() && alive(); ++parent) {
        QTreeWidgetItem* shown = find(*parent);
        if (shown && !(state(shown) & TVIS_EXPANDED)) expand(*parent, TVE_EXPAND, false);
    }
    item = find(handle);
    if (!alive() || !item) return false;
    sync();
    const int row = rowOf(item);
    if (row < 0) return false;
    // With top 5 and page 10, row 3 scrolls by -2 (top 3), and row 17 scrolls by 17 - 10 + 1 - 5 =
    // 3, so top is 8 and row 17 is the page's last.
    const int top = topRow(), page = std::max(1, perPage());
    if (row < top) {
        scrollRows(row - top);
    } else if (row >= top + page) {
        scrollRows(row - page + 1 - top);
    }
    return true;
}

// ---- geometry ----

const std::vector<QTreeWidgetItem*>& TreeViewControl::rows() {
    // rows_ is rebuilt only after something set rowsDue_.
    if (std::exchange(rowsDue_, false)) {
        rows_.clear();
        if (tree) collectRows(tree->invisibleRootItem(), rows_);
    }
    return rows_;
}

int TreeViewControl::rowOf(QTreeWidgetItem* item) {
    const auto& shown = rows();
    const auto it = std::find(shown.begin(), shown.end(), item);
    // -1 for an item that is not shown because an ancestor is collapsed.
    return it == shown.end() ? -1 : static_cast<int>(it - shown.begin());
}

int TreeViewControl::topRow() const {
    // The vertical bar's value counts rows, not pixels.
    return tree ? tree->verticalScrollBar()->value() : 0;
}

int TreeViewControl::perPage() const {
    // Whole rows only: a client height of 100 with rowHeight_ 16 gives 6.
    return window.clientArea().height() / rowHeight_;
}

int TreeViewControl::depth(const QTreeWidgetItem* item) const {
    int levels = 0;
    for (item = item->parent(); item; item = item->parent()) ++levels;
    return levels;
}

// Root items have an indent column of their own only when lines or buttons
// reach the root.
int TreeViewControl::linesLeft(const QTreeWidgetItem* item) const {
    const bool atRoot = (window.style & TVS_LINESATROOT) && (window.style & (TVS_HASLINES | TVS_HASBUTTONS));
    // With lines at the root, a root item's lines start at 0; without, at -kIndent, so its indent
    // column lies left of the client area. The horizontal scroll offset shifts every column.
    return kIndent * (depth(item) - (atRoot ? 0 : 1)) - tree->horizontalScrollBar()->value();
}

int TreeViewControl::textWidth(QTreeWidgetItem* item) {
    int width = item->data(0, kWidthRole).toInt();
    // A stored width is reused; -1 measures again in measureDc_ with the font measure selected.
    if (width >= 0) return width;
    const std::u16string text = item->text(0).toStdU16String();
    SIZE size{};
    GetTextExtentPoint32W(measureDc_, text.c_str(), static_cast<int>(text.size()), &size);
    width = static_cast<int>(size.cx);
    item->setData(0, kWidthRole, width);
    return width;
}

std::optional<TreeViewControl::Places> TreeViewControl::places(QTreeWidgetItem* item) {
    const int row = rowOf(item);
    if (row < 0) return std::nullopt;
    Places at = columns(item);
    // In pixels from the client's top; rows scrolled above get negative values.
    at.top = (row - topRow()) * rowHeight_;
    return at;
}

TreeViewControl::Places TreeViewControl::columns(QTreeWidgetItem* item) {
    int cx = 0, cy = 0;
    Places at{};
    at.lines = linesLeft(item);
    at.state = at.lines + kIndent;
    const UINT stateImage = (state(item) & TVIS_STATEIMAGEMASK) >> 12;
    // A state image takes room only when the item's index in bits 12 to 15 is nonzero and the
    // state list has a size.
    at.image = at.state + (stateImage && ImageList_GetIconSize(stateImages, &cx, &cy) ? cx : 0);
    // A pixel between the image and the label.
    at.label = at.image + (ImageList_GetIconSize(normalImages, &cx, &cy) ? cx + 1 : 0);
    // The label holds the text with two pixels either side.
    at.right = at.label + textWidth(item) + 4;
    return at;
}

int TreeViewControl::contentWidth() {
    int widest = 0;
    for (QTreeWidgetItem* item : rows()) widest = std::max(widest, columns(item).right);
    // Columns are already shifted by the horizontal offset, so it is added back to give the
    // unscrolled width.
    return widest + tree->horizontalScrollBar()->value();
}

HTREEITEM TreeViewControl::hitTest(TVHITTESTINFO& info) {
    info.flags = TVHT_NOWHERE;
    info.hItem = nullptr;
    const QPoint at(info.pt.x, info.pt.y);
    // A point outside the client area reports TVHT_NOWHERE with a null item.
    if (!QRect(QPoint(0, 0), window.clientArea().size()).contains(at)) return nullptr;
    // With rowHeight_ 16 and top row 2, y = 40 hits row 4.
    const int row = topRow() + at.y() / rowHeight_;
    if (row >= static_cast<int>(rows().size())) return nullptr;
    QTreeWidgetItem* item = rows()[static_cast<size_t>(row)];
    const Places parts = columns(item);
    // The button column counts as a button only with TVS_HASBUTTONS and children; otherwise it is
    // indent.
    const bool button = (window.style & TVS_HASBUTTONS) && hasChildren(item);
    if (at.x() < parts.lines) {
        info.flags = TVHT_ONITEMINDENT;
    } else if (at.x() < parts.state) {
        info.flags = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (at.x() < parts.image) {
        info.flags = TVHT_ONITEMSTATEICON;
    } else if (at.x() < parts.label) {
        info.flags = TVHT_ONITEMICON;
    } else if (at.x() < parts.right) {
        info.flags = TVHT_ONITEMLABEL;
    } else {
        info.flags = TVHT_ONITEMRIGHT;
    }
    info.hItem = handleOf(item);
    return info.hItem;
}

// The handle comes in the rectangle's first bytes, as TVM_GETITEMRECT has it.
bool TreeViewControl::itemRect(RECT& rect, bool textOnly) {
    // The caller must put the handle in the RECT's first bytes before asking.
    QTreeWidgetItem* item = find(*reinterpret_cast<HTREEITEM*>(&rect));
    if (!item) return false;
    sync();
    const std::optional<Places> parts = places(item);
    if (!parts) return false;
    const int bottom = parts->top + rowHeight_;
    // textOnly spans the label; otherwise the rectangle covers the full client width.
    rect = textOnly ? RECT{parts->label, parts->top, parts->right, bottom}
                    : RECT{0, parts->top, window.clientArea().width(), bottom};
    return true;
}

void TreeViewControl::invalidateItem(QTreeWidgetItem* item) {
    const int row = item ? rowOf(item) : -1;
    // A null or hidden item has no row to repaint.
    if (row < 0) return;
    const int top = (row - topRow()) * rowHeight_;
    const RECT line{0, top, window.clientArea().width(), top + rowHeight_};
    InvalidateRect(window.handle, &line, TRUE);
}

void TreeViewControl::measure() {
    SelectObject(measureDc_, fontOf(window));
    TEXTMETRICW metrics{};
    GetTextMetricsW(measureDc_, &metrics);
    // The text height plus 3 pixels, raised to the tallest icon of either image list.
    int height = metrics.tmHeight + 3;
    for (const HIMAGELIST images : {normalImages, stateImages}) {
        int cx = 0, cy = 0;
        if (ImageList_GetIconSize(images, &cx, &cy)) height = std::max(height, cy);
    }
    // Even, as the system keeps it, so that the dotted lines of one row
    // continue in the next.
    rowHeight_ = std::max(2, height & ~1);
    // A new font or image list changes the text widths, so every cached width is dropped.
    for (const auto& [handle, item] : items_) item->setData(0, kWidthRole, -1);
}

void TreeViewControl::sync() {
    if (!alive()) return;
    // measure runs only once after measureDue was set.
    if (std::exchange(measureDue, false)) measure();
    setRanges();
}

// Fewer rows or a larger window may pull the positions back: the picture
// follows.
void TreeViewControl::setRanges() {
    QScrollBar* rowBar = tree->verticalScrollBar();
    QScrollBar* pixelBar = tree->horizontalScrollBar();
    const int top = rowBar->value(), left = pixelBar->value(), page = perPage();
    // The range ends where the last page is full: 20 rows with a page of 6 allow 0 to 14.
    rowBar->setRange(0, std::max(0, static_cast<int>(rows().size()) - page));
    rowBar->setPageStep(std::max(1, page));
    const int width = window.clientArea().width();
    pixelBar->setRange(0, std::max(0, contentWidth() - width));
    pixelBar->setPageStep(std::max(1, width));
    // setRange may pull a value back into range; the picture is then repainted at the new
    // position.
    if (rowBar->value() != top || pixelBar->value() != left) InvalidateRect(window.handle, nullptr, TRUE);
}

std::optional<SCROLLINFO> TreeViewControl::scrollInfo(int bar) {
    if (!alive() || (bar != SB_VERT && bar != SB_HORZ)) return std::nullopt;
    sync();
    // Win32 units: rows and whole rows per page, or pixels.
    if (bar == SB_VERT) return scrollBarInfo(*tree->verticalScrollBar(), static_cast<int>(rows().size()));
    return scrollBarInfo(*tree->horizontalScrollBar(), contentWidth());
}

void TreeViewControl::scrollRows(int rows) {
    // The control is repainted only when moveScrollBar reports a move.
    if (moveScrollBar(*tree->verticalScrollBar(), rows)) InvalidateRect(window.handle, nullptr, TRUE);
}

void TreeViewControl::scrollPixels(int dx) {
    if (moveScrollBar(*tree->horizontalScrollBar(), dx)) InvalidateRect(window.handle, nullptr, TRUE);
}

}  // namespace platform::gui
