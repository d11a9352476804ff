// Tree views: the default painting in the classic look, mouse and key input,
// scrolling and the TVM_* messages.
#include <QScrollBar>

#include "ControlKinds.h"
#include "SystemMetrics.h"
#include "TreeViewControl.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// Uses the signed macros, so a point left of or above the client area while the mouse is captured
// keeps its negative coordinates.
QPoint pointOf(LPARAM lParam) {
    return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

// The right and bottom edges are exclusive, as in any RECT: a fill from 0 to 9 covers nine pixels.
void fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    fillSolidRect(dc, RECT{left, top, right, bottom}, colour);
}

// A one-pixel dotted line from (x, y), `length` pixels right or down: every
// other pixel of a checkerboard fixed to the tree's content (`shift` is the
// horizontal scroll), so the dots stay in place as the tree scrolls.
void dots(HDC dc, int x, int y, int length, bool down, int shift) {
    const COLORREF colour = GetSysColor(COLOR_GRAYTEXT);
    for (int i = 0; i < length; ++i) {
        const int px = down ? x : x + i, py = down ? y + i : y;
        // A pixel is drawn when x plus y plus the scroll is even. With shift 0, (4,4) is drawn and
        // (3,4) is not; after scrolling one pixel right the same content pixel sits at (3,4) with
        // shift 1, so it is still drawn.
        if (((px + shift + py) & 1) == 0) SetPixelV(dc, px, py, colour);
    }
}

// The 9x9 box with a plus (collapsed) or minus (expanded) around (x, y).
void drawButton(HDC dc, int x, int y, bool expanded) {
    const COLORREF frame = GetSysColor(COLOR_BTNSHADOW), sign = GetSysColor(COLOR_WINDOWTEXT);
    // The frame spans x-4 to x+4 inclusive. The inner 7x7 square is then cleared to the window
    // colour, leaving a one-pixel border.
    fill(dc, x - 4, y - 4, x + 5, y + 5, frame);
    fill(dc, x - 3, y - 3, x + 4, y + 4, GetSysColor(COLOR_WINDOW));
    fill(dc, x - 2, y, x + 3, y + 1, sign);
    // The minus is a 5x1 bar; a collapsed item adds the 1x5 upright bar through the same centre,
    // which makes the plus.
    if (!expanded) fill(dc, x, y - 2, x + 1, y + 3, sign);
}

// The lines of one row: through the indent column of every parent that has
// a sibling below, from the item's own column to its siblings, and across to
// its state image.
void drawLines(TreeViewControl& view, HDC dc, QTreeWidgetItem* item, const TreeViewControl::Places& at) {
    // With rowHeight 16 and top 0, middle is 8. The scroll value keeps the dot pattern fixed to
    // the content.
    const int height = view.rowHeight(), middle = at.top + height / 2,
              shift = view.tree->horizontalScrollBar()->value();
    // kIndent / 2 is 9, so the item's line runs nine pixels into its indent column.
    const int column = at.lines + TreeViewControl::kIndent / 2;
    int x = column;
    // Each step up moves one indent column left. A parent's column gets a full-height line only
    // while that parent has a later sibling, whose connector line must pass this row.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
        x -= TreeViewControl::kIndent;
        // Top-level items have no parent(), so their siblings are counted on the invisible root.
        const QTreeWidgetItem* above = parent->parent() ? parent->parent() : view.tree->invisibleRootItem();
        if (above->indexOfChild(parent) + 1 < above->childCount()) dots(dc, x, at.top, height, true, shift);
    }
    const QTreeWidgetItem* above = item->parent() ? item->parent() : view.tree->invisibleRootItem();
    const int index = above->indexOfChild(item);
    // The upper half joins the line from a previous sibling or the parent. It covers top to middle
    // inclusive, so the very first root item has no line above it.
    if (index > 0 || item->parent()) dots(dc, column, at.top, middle - at.top + 1, true, shift);
    // The lower half continues only when a later sibling follows.
    if (index + 1 < above->childCount()) dots(dc, column, middle, at.top + height - middle, true, shift);
    // The horizontal stub runs from the column to where the state image starts.
    dots(dc, column, middle, at.state - column, false, shift);
}

void drawItem(TreeViewControl& view, HDC dc, QTreeWidgetItem* item, const TreeViewControl::Places& at) {
    const WindowObject& window = view.window;
    const UINT state = view.state(item);
    const int height = view.rowHeight(), middle = at.top + height / 2;
    if (window.style & TVS_HASLINES) drawLines(view, dc, item, at);
    if ((window.style & TVS_HASBUTTONS) && view.hasChildren(item))
        drawButton(dc, at.lines + TreeViewControl::kIndent / 2, middle, (state & TVIS_EXPANDED) != 0);
    int cx = 0, cy = 0;
    // A state column exists only when the image edge lies right of the state edge. The index is
    // taken from bits 12 to 15 of the state.
    if (at.image > at.state && ImageList_GetIconSize(view.stateImages, &cx, &cy)) {
        ImageList_Draw(view.stateImages, static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12), dc, at.state,
                       at.top + (height - cy) / 2, ILD_TRANSPARENT);
    }
    TVITEMW images;
    images.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    images.hItem = TreeViewControl::handleOf(item);
    // getItem fills only the two image fields named in the mask; the selected image replaces the
    // normal one while the item is selected.
    if (ImageList_GetIconSize(view.normalImages, &cx, &cy) && view.getItem(images)) {
        ImageList_Draw(view.normalImages, (state & TVIS_SELECTED) ? images.iSelectedImage : images.iImage, dc, at.image,
                       at.top + (height - cy) / 2, ILD_TRANSPARENT);
    }
    COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    if (state & TVIS_SELECTED) {
        const bool focused = GetFocus() == window.handle;
        // An unfocused tree without TVS_SHOWSELALWAYS draws its selected item like any other. An
        // unfocused one with it uses the button face colours.
        if (focused || (window.style & TVS_SHOWSELALWAYS)) {
            fill(dc, at.label, at.top, at.right, at.top + height,
                 GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            ink = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
        }
    }
    // The font set by WM_SETFONT is used, else the stock GUI font. The previous font is put back
    // at the end, so a DC given in wParam is returned unchanged.
    const HGDIOBJ previous =
        SelectObject(dc, window.font ? static_cast<HGDIOBJ>(window.font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    // The text keeps two pixels clear of each end of the highlight.
    RECT label{at.label + 2, at.top, at.right - 2, at.top + height};
    const std::u16string text = item->text(0).toStdU16String();
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, previous);
}

// The background in the window colour, then the rows in the area.
void drawRows(TreeViewControl& view, HDC dc) {
    const QRect client(QPoint(0, 0), view.window.clientArea().size());
    RECT box;
    // Only rows meeting the clip box are drawn; if the clip box cannot be read, the whole client
    // area is used.
    const QRect area = GetClipBox(dc, &box) == ERROR
                           ? client
                           : client.intersected(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top));
    if (area.isEmpty()) return;
    // QRect's right() and bottom() are inclusive, hence the +1 for the exclusive fill edges.
    fill(dc, area.left(), area.top(), area.right() + 1, area.bottom() + 1, GetSysColor(COLOR_WINDOW));
    const auto& rows = view.rows();
    // Rows above the top row are scrolled out and skipped.
    for (size_t row = static_cast<size_t>(view.topRow()); row < rows.size(); ++row) {
        const auto at = view.places(rows[row]);
        // Rows are in order, so the first one starting below the client area ends the loop.
        if (at->top >= client.height()) break;
        // A row is drawn when any of its height overlaps the area vertically.
        if (at->top + view.rowHeight() > area.top() && at->top <= area.bottom()) drawItem(view, dc, rows[row], *at);
    }
}

// Into the DC in wParam when there is one (the update region stays), else
// into the paint DC.
void paint(TreeViewControl& view, WPARAM given) {
    view.sync();
    // sync may end with the window being destroyed or the tree gone; nothing is drawn then.
    if (!view.alive()) return;
    if (given) {
        drawRows(view, reinterpret_cast<HDC>(given));
        return;
    }
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(view.window.handle, &ps);
    if (!dc) return;
    drawRows(view, dc);
    EndPaint(view.window.handle, &ps);
}

// WM_VSCROLL in rows, WM_HSCROLL in pixels.
void scroll(TreeViewControl& view, bool vertical, WPARAM wParam) {
    view.sync();
    const QScrollBar* bar = vertical ? view.tree->verticalScrollBar() : view.tree->horizontalScrollBar();
    // The vertical bar counts rows, so a line step is one row. The horizontal bar counts pixels,
    // so a line step is half a row: 8 pixels for a 16-pixel row, and never less than 1.
    const int line = vertical ? 1 : std::max(1, view.rowHeight() / 2);
    const int page = vertical ? std::max(1, view.perPage()) : bar->pageStep();
    // When scrollTarget gives no position for the request, nothing moves.
    const std::optional<int> target = scrollTarget(*bar, wParam, line, page);
    if (!target) return;
    if (vertical) {
        // scrollRows and scrollPixels take a distance, so the target is turned into an offset from
        // the current position.
        view.scrollRows(*target - bar->value());
    } else {
        view.scrollPixels(*target - bar->value());
    }
}

LRESULT setImageList(TreeViewControl& view, WPARAM which, LPARAM images) {
    // Any other list kind is refused with 0, and neither list changes.
    HIMAGELIST* slot = which == TVSIL_NORMAL ? &view.normalImages : which == TVSIL_STATE ? &view.stateImages : nullptr;
    if (!slot) return 0;
    const HIMAGELIST old = std::exchange(*slot, reinterpret_cast<HIMAGELIST>(images));
    // A new list can change the image sizes and so the places of every part; the next sync
    // measures again.
    view.measureDue = true;
    InvalidateRect(view.window.handle, nullptr, TRUE);
    // The message returns the list that was replaced.
    return reinterpret_cast<LRESULT>(old);
}

HTREEITEM itemOf(LPARAM lParam) {
    return reinterpret_cast<HTREEITEM>(lParam);
}

std::optional<LRESULT> treeMessage(TreeViewControl& view, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case TVM_INSERTITEMW:
            // A null pointer inserts nothing and returns a null handle.
            return reinterpret_cast<LRESULT>(lParam ? view.insert(*reinterpret_cast<const TVINSERTSTRUCTW*>(lParam))
                                                    : nullptr);
        case TVM_DELETEITEM:
            return view.remove(itemOf(lParam)) ? TRUE : FALSE;
        case TVM_EXPAND:
            return view.expand(itemOf(lParam), static_cast<UINT>(wParam), false) ? TRUE : FALSE;
        case TVM_GETITEMRECT:
            return lParam && view.itemRect(*reinterpret_cast<RECT*>(lParam), wParam != 0) ? TRUE : FALSE;
        case TVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(wParam == TVSIL_NORMAL  ? view.normalImages
                                             : wParam == TVSIL_STATE ? view.stateImages
                                                                     : nullptr);
        case TVM_SETIMAGELIST:
            return setImageList(view, wParam, lParam);
        case TVM_GETNEXTITEM:
            return reinterpret_cast<LRESULT>(view.next(itemOf(lParam), static_cast<UINT>(wParam)));
        case TVM_SELECTITEM:
            // Only TVGN_CARET selects; any other code returns FALSE without a change.
            return wParam == TVGN_CARET && view.select(itemOf(lParam), TVC_UNKNOWN) ? TRUE : FALSE;
        case TVM_HITTEST: {
            auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
            if (!info) return 0;
            // Hit testing needs the current rows and measurements, so they are brought up to date
            // first.
            view.sync();
            return reinterpret_cast<LRESULT>(view.hitTest(*info));
        }
        case TVM_ENSUREVISIBLE:
            return view.ensureVisible(itemOf(lParam)) ? TRUE : FALSE;
        case TVM_GETITEMSTATE: {
            const QTreeWidgetItem* item = view.find(reinterpret_cast<HTREEITEM>(wParam));
            // The handle is in wParam and the mask of wanted bits in lParam; an unknown handle
            // answers 0.
            return item ? view.state(item) & static_cast<UINT>(lParam) : 0;
        }
        case TVM_GETITEMW:
            return lParam && view.getItem(*reinterpret_cast<TVITEMW*>(lParam)) ? TRUE : FALSE;
        case TVM_SETITEMW:
            return lParam && view.setItem(*reinterpret_cast<const TVITEMW*>(lParam)) ? TRUE : FALSE;
        default:
            // Returning no answer lets treeViewProc try the window messages.
            return std::nullopt;
    }
}

}  // namespace

// ---- input ----

void TreeViewControl::pressLeft(LPARAM point, bool doubleClick) {
    // Taking the focus runs other windows' handlers, which may destroy this one; alive() is
    // checked only after that.
    if (GetFocus() != window.handle) SetFocus(window.handle);
    if (!alive()) return;
    sync();
    TVHITTESTINFO hit;
    hit.pt = POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    const HTREEITEM item = hitTest(hit);
    // A click on a button toggles at once and starts no drag detection.
    if (hit.flags & TVHT_ONITEMBUTTON) {
        expand(item, TVE_TOGGLE, true);
        return;
    }
    if (doubleClick) {
        NMHDR header;
        // A nonzero answer to NM_DBLCLK means the owner handled it and nothing is toggled. The
        // owner may also have destroyed the window, so alive() is checked again, and only a double
        // click on the item itself toggles.
        if (notify(header, NM_DBLCLK) == 0 && alive() && (hit.flags & TVHT_ONITEM)) expand(item, TVE_TOGGLE, true);
        return;
    }
    // Drag detection as the system runs it inside the press: until the
    // pointer leaves the drag rectangle or the button goes up, the tree
    // takes the mouse messages itself. The item is selected at the release.
    press_ = Press{item, pointOf(point), (hit.flags & TVHT_ONITEM) != 0};
    // While the capture holds, moves and the release reach takeMouse even outside the window.
    SetCapture(window.handle);
}

void TreeViewControl::endPress() {
    // The press is cleared before ReleaseCapture. The WM_CAPTURECHANGED that follows then finds no
    // press, and takeMouse returns at once instead of running again.
    press_.reset();
    if (GetCapture() == window.handle) ReleaseCapture();
}

bool TreeViewControl::takeMouse(UINT message, LPARAM point) {
    if (!press_) return false;
    // A copy is kept because endPress clears press_.
    const Press started = *press_;
    if (message == WM_MOUSEMOVE) {
        // Moves inside the drag rectangle are swallowed and change nothing.
        if (!beyondDragRectangle(started.at, pointOf(point))) return true;
        endPress();
        // The handle is looked up again because the item may have been deleted during the press.
        QTreeWidgetItem* item = find(started.item);
        if (!alive() || !started.onItem || !item) return true;
        NMTREEVIEWW drag;
        describe(item, drag.itemNew, false);
        drag.ptDrag = POINT{started.at.x(), started.at.y()};
        // Naming the item marks it busy, so a deletion asked for by the handler waits until the
        // notification returns.
        notify(drag.hdr, TVN_BEGINDRAG, {started.item});
        return true;
    }
    if (message == WM_LBUTTONUP) {
        endPress();
        // A click the owner answers is its own: the selection stays.
        NMHDR header;
        if (alive() && notify(header, NM_CLICK) == 0 && alive() && started.onItem && find(started.item))
            select(started.item, TVC_BYMOUSE);
        return true;
    }
    // Any other message, including the WM_NULL sent when the capture is lost, ends detection
    // without a drag. It returns false so the message gets its normal handling.
    endPress();
    return false;
}

void TreeViewControl::pressRight(LPARAM) {
    if (GetFocus() != window.handle) SetFocus(window.handle);
    NMHDR header;
    // A right click only notifies; the selection and the point are left alone.
    if (alive()) notify(header, NM_RCLICK);
}

void TreeViewControl::focusLost() {
    // The selection colours depend on the focus, so the whole tree is repainted.
    InvalidateRect(window.handle, nullptr, TRUE);
    NMHDR header;
    notify(header, NM_KILLFOCUS);
}

// Selects the shown row, or the first shown one when there is no selection.
void TreeViewControl::moveCaret(int row) {
    const auto& shown = rows();
    if (shown.empty()) return;
    // When the current item is not among the shown rows, the target becomes the top visible row,
    // limited to the last row: with topRow 5 and three rows it becomes row 2.
    if (rowOf(tree->currentItem()) < 0) row = std::min(topRow(), static_cast<int>(shown.size()) - 1);
    // Moves past either end stop there: VK_UP on row 0 selects row 0 again.
    row = std::clamp(row, 0, static_cast<int>(shown.size()) - 1);
    select(handleOf(shown[static_cast<size_t>(row)]), TVC_BYKEYBOARD);
}

bool TreeViewControl::key(UINT vk) {
    sync();
    QTreeWidgetItem* caret = tree->currentItem();
    const HTREEITEM handle = handleOf(caret);
    // A page moves one row less than fits, so one row stays in view: ten rows per page move nine,
    // and never less than one.
    const int row = rowOf(caret), page = std::max(1, perPage() - 1);
    const bool expanded = caret && (state(caret) & TVIS_EXPANDED);
    switch (vk) {
        case VK_UP:
            moveCaret(row - 1);
            return true;
        case VK_DOWN:
            moveCaret(row + 1);
            return true;
        case VK_PRIOR:
            moveCaret(row - page);
            return true;
        case VK_NEXT:
            moveCaret(row + page);
            return true;
        case VK_HOME:
            moveCaret(0);
            return true;
        case VK_END:
            moveCaret(static_cast<int>(rows().size()) - 1);
            return true;
        case VK_RIGHT:
            // Expands, then goes to the first child.
            if (caret && !expanded) {
                // Right on a collapsed item expands it; on an expanded item with children it
                // selects the first child.
                expand(handle, TVE_EXPAND, true);
            } else if (caret && caret->childCount() > 0) {
                select(handleOf(caret->child(0)), TVC_BYKEYBOARD);
            }
            return true;
        case VK_LEFT:
            // Collapses, then goes to the parent.
            if (expanded) {
                // Left on an expanded item collapses it; otherwise it selects the parent, if there
                // is one.
                expand(handle, TVE_COLLAPSE, true);
            } else if (caret && caret->parent()) {
                select(handleOf(caret->parent()), TVC_BYKEYBOARD);
            }
            return true;
        case VK_ADD:
        case VK_OEM_PLUS:
            if (caret) expand(handle, TVE_EXPAND, true);
            return true;
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            if (caret) expand(handle, TVE_COLLAPSE, true);
            return true;
        default:
            // Keys not handled here get the default handling.
            return false;
    }
}

std::optional<LRESULT> treeViewProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    TreeViewControl* view = treeViewOf(window);
    // Without a tree view control, or once its QTreeWidget is gone, every message gets the default
    // handling.
    if (!view || !view->tree) return std::nullopt;
    if (const auto answer = treeMessage(*view, message, wParam, lParam)) return answer;
    switch (message) {
        case WM_PAINT:
            paint(*view, wParam);
            return 0;
        case WM_STYLECHANGED:
            InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_SETFONT:
            window.font = reinterpret_cast<HFONT>(wParam);
            view->measureDue = true;
            // The low word of lParam asks for an immediate redraw; without it, only the next
            // measurement and paint pick up the font.
            if (LOWORD(static_cast<uintptr_t>(lParam))) InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            view->pressLeft(lParam, message == WM_LBUTTONDBLCLK);
            return 0;
        case WM_RBUTTONDOWN:
            view->pressRight(lParam);
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the drag detection ends.
            if (reinterpret_cast<HWND>(lParam) != window.handle) view->takeMouse(WM_NULL, 0);
            return 0;
        case WM_KEYDOWN:
            if (!view->key(static_cast<UINT>(wParam))) return std::nullopt;
            return 0;
        case WM_MOUSEWHEEL:
            view->sync();
            // One notch of WHEEL_DELTA scrolls three rows, and turning away from the user scrolls
            // up. A delta of 120 gives -3; a delta of 60 gives -1, because the division truncates
            // toward zero.
            view->scrollRows(-GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA);
            return 0;
        case WM_VSCROLL:
        case WM_HSCROLL:
            scroll(*view, message == WM_VSCROLL, wParam);
            return 0;
        case WM_SETFOCUS:
            // The selection changes colour with the focus, so the tree is repainted.
            InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_KILLFOCUS:
            view->focusLost();
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace platform::gui
