// List views: the default painting through custom draw, mouse and key
// input, scrolling and the LVM_* messages.
#include <QHeaderView>
#include <QScrollBar>
#include <cstdlib>

#include "ControlKinds.h"
#include "ListViewControl.h"
#include "SystemMetrics.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// Qt rectangles carry a size, Win32 ones an exclusive right and bottom edge, so x 10 with width 30
// becomes left 10, right 40.
RECT toRECT(const QRect& r) {
    return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// The macros sign-extend each 16-bit half, so points left of or above the client area come out
// negative.
QPoint pointOf(LPARAM lParam) {
    return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

// Only the low two bits of a column format choose the alignment; LVCFMT_LEFT and any other value
// in those bits draw left-aligned.
UINT alignment(int format) {
    switch (format & 3) {
        case LVCFMT_RIGHT:
            return DT_RIGHT;
        case LVCFMT_CENTER:
            return DT_CENTER;
        default:
            return DT_LEFT;
    }
}

// The box is 13 pixels square, centred in the area (a 16-pixel-wide area at x 4 gives left 4 + 3/2
// = 5). The tick is the same two-segment line drawn three times, one pixel lower each time, to
// make it three pixels thick.
void drawCheckBox(CDC& dc, const QRect& area, bool checked) {
    const int side = 13;
    CRect box(area.x() + (area.width() - side) / 2, area.y() + (area.height() - side) / 2, 0, 0);
    box.right = box.left + side;
    box.bottom = box.top + side;
    dc.FillSolidRect(&box, GetSysColor(COLOR_WINDOW));
    dc.Draw3dRect(&box, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    if (!checked) return;
    CPen pen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    CPen* old = dc.SelectObject(&pen);
    for (int dy = 0; dy < 3; ++dy) {
        dc.MoveTo(box.left + 3, box.top + 5 + dy);
        dc.LineTo(box.left + 5, box.top + 7 + dy);
        dc.LineTo(box.left + 10, box.top + 2 + dy);
    }
    // The previous pen goes back before the local pen is destroyed at the end of the function, so
    // the DC is never left holding it.
    dc.SelectObject(old);
}

// The plain row: background, state image, small image and the texts.
void drawRow(ListViewControl& list, HDC target, int row, COLORREF text, COLORREF textBackground) {
    // A selected row is highlighted only while the list has the keyboard focus, or at all times
    // under LVS_SHOWSELALWAYS.
    const WindowObject& window = list.window;
    const UINT state = list.state(row);
    const bool highlighted =
        (state & LVIS_SELECTED) && (GetFocus() == window.handle || (window.style & LVS_SHOWSELALWAYS));
    CDC dc;
    // The wrapper borrows the caller's DC for this row only and is detached before returning, so
    // the handle stays the caller's.
    dc.Attach(target);
    const COLORREF fill = highlighted ? GetSysColor(COLOR_HIGHLIGHT) : textBackground;
    // A text background of CLR_NONE leaves whatever the erase stage painted under the row.
    if (fill != CLR_NONE) fillSolidRect(target, toRECT(list.rowBounds(row)), fill);
    // The state image index sits in bits 12 to 15 and 0 means none, so the image list is indexed
    // one lower: state image 2 draws image 1. Without a state image list the check box style draws
    // 2 as checked and 1 as unchecked.
    const UINT stateImage = (state & LVIS_STATEIMAGEMASK) >> 12;
    const QRect stateArea = list.stateIconBounds(row);
    if (stateImage > 0 && list.images[LVSIL_STATE]) {
        ImageList_Draw(list.images[LVSIL_STATE], static_cast<int>(stateImage) - 1, target, stateArea.x(), stateArea.y(),
                       ILD_TRANSPARENT);
    } else if (stateImage > 0 && (list.extendedStyle & LVS_EX_CHECKBOXES)) {
        drawCheckBox(dc, stateArea, stateImage == 2);
    }
    const QRect icon = list.iconBounds(row);
    if (list.images[LVSIL_SMALL]) {
        ImageList_Draw(list.images[LVSIL_SMALL], list.image(row), target, icon.x(), icon.y(), ILD_TRANSPARENT);
    }
    // Without a font from WM_SETFONT the stock GUI font is used; the previous font is selected
    // back after the texts.
    const HGDIOBJ font = window.font ? static_cast<HGDIOBJ>(window.font) : GetStockObject(DEFAULT_GUI_FONT);
    const HGDIOBJ previous = SelectObject(target, font);
    SetBkMode(target, TRANSPARENT);
    SetTextColor(target, highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    // Column 0's text goes into the label rectangle, right of the icons, inset 2 pixels per side;
    // the other columns use their whole cell inset 6. With no columns no text is drawn.
    for (int column = 0; column < list.columns; ++column) {
        CRect cell(toRECT(column == 0 ? list.labelBounds(row) : list.cellBounds(row, column)));
        cell.DeflateRect(column == 0 ? 2 : 6, 0);
        dc.DrawText(CString(list.text(row, column).toStdU16String()), &cell,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | alignment(list.columnFormat(column)));
    }
    SelectObject(target, previous);
    dc.Detach();
}

// The focus bit is reported only while the list holds the keyboard focus, matching how drawRow
// decides highlighting.
UINT drawState(const ListViewControl& list, int row) {
    const UINT state = list.state(row);
    UINT result = 0;
    if (state & LVIS_SELECTED) result |= CDIS_SELECTED;
    if ((state & LVIS_FOCUSED) && GetFocus() == list.window.handle) result |= CDIS_FOCUS;
    return result;
}

// The visible rows that reach into the area, each offered to the owner
// first when it asked for them.
void drawRows(ListViewControl& list, HDC dc) {
    // Drawing is limited to the DC's clip box within the client area, or to the whole client area
    // when the clip box cannot be read.
    const QRect client(QPoint(0, 0), list.window.clientArea().size());
    RECT box;
    const QRect area = GetClipBox(dc, &box) == ERROR
                           ? client
                           : client.intersected(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top));
    NMLVCUSTOMDRAW draw;
    draw.nmcd.hdc = dc;
    draw.nmcd.rc = toRECT(client);
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    // The prepaint answer is kept: it decides whether each row gets its own notification and
    // whether the rows are drawn at all. Any notification may let the owner destroy the window, so
    // liveness is checked after each.
    const LRESULT asked = list.notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
    if (!list.alive()) return;
    draw.nmcd.dwDrawStage = CDDS_PREERASE;
    // The erase notification comes even when the prepaint answer skips default drawing; the
    // background fill is left out when the owner skips it here or the background colour is
    // CLR_NONE.
    if (!(list.notify(draw.nmcd.hdr, NM_CUSTOMDRAW) & CDRF_SKIPDEFAULT) && list.background != CLR_NONE) {
        fillSolidRect(dc, toRECT(area), list.background);
    }
    if (!list.alive() || (asked & CDRF_SKIPDEFAULT)) return;
    // Rows run from the top row until one starts at or below the client's bottom edge, or until
    // the row index is no longer valid because a notification removed rows.
    for (int row = list.topIndex(); list.alive() && list.valid(row); ++row) {
        const QRect bounds = list.rowBounds(row);
        if (bounds.top() >= client.height()) break;
        if (!bounds.intersects(area)) continue;
        NMLVCUSTOMDRAW item;
        item.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        item.nmcd.hdc = dc;
        item.nmcd.rc = toRECT(bounds);
        item.nmcd.dwItemSpec = static_cast<uintptr_t>(row);
        item.nmcd.uItemState = drawState(list, row);
        item.nmcd.lItemlParam = list.data(row);
        // These default colours are offered to the owner in the item notification; whatever it
        // writes back is what drawRow uses.
        item.clrText = GetSysColor(COLOR_WINDOWTEXT);
        item.clrTextBk = list.textBackground;
        if ((asked & CDRF_NOTIFYITEMDRAW) && (list.notify(item.nmcd.hdr, NM_CUSTOMDRAW) & CDRF_SKIPDEFAULT)) continue;
        // Rechecked because the item notification may have destroyed the window or removed this
        // row.
        if (list.alive() && list.valid(row)) drawRow(list, dc, row, item.clrText, item.clrTextBk);
    }
}

// Into the DC in wParam when there is one (the update region stays), else
// into the paint DC.
void paint(ListViewControl& list, WPARAM given) {
    // Pending row height and header layout are applied first, so the row geometry used for drawing
    // is current.
    list.sync();
    if (!list.alive()) return;
    if (given) {
        drawRows(list, reinterpret_cast<HDC>(given));
        return;
    }
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(list.window.handle, &ps);
    // When BeginPaint gives no DC nothing is drawn and EndPaint is not called.
    if (!dc) return;
    drawRows(list, dc);
    EndPaint(list.window.handle, &ps);
}

// WM_VSCROLL in rows, WM_HSCROLL in pixels.
void scroll(ListViewControl& list, bool vertical, WPARAM wParam) {
    list.sync();
    const QScrollBar* bar = vertical ? list.tree->verticalScrollBar() : list.tree->horizontalScrollBar();
    // Vertical units are rows: a line is one row, a page the rows per page (at least 1).
    // Horizontal units are pixels: a line is half the row height, at least 1, so a 16-pixel row
    // scrolls 8 pixels.
    const int line = vertical ? 1 : std::max(1, list.rowHeight() / 2);
    const int page = vertical ? std::max(1, list.countPerPage()) : bar->pageStep();
    const std::optional<int> target = scrollTarget(*bar, wParam, line, page);
    if (!target) return;
    if (vertical) {
        // scrollTarget gives an absolute position; the scroll helpers take the difference from the
        // current value.
        list.scrollRows(*target - bar->value());
    } else {
        list.scrollPixels(*target - bar->value());
    }
}

// LVM_SCROLL: dy in pixels, to the nearest whole row (half a row and more
// counts as one).
void scrollBy(ListViewControl& list, int dx, int dy) {
    list.sync();
    const int height = list.rowHeight();
    // Rounds the distance to whole rows: with 16-pixel rows, dy 24 gives (24 + 8) / 16 = 2 rows
    // and dy -7 gives (7 + 8) / 16 = 0; the sign is put back afterwards.
    const int rows = (std::abs(dy) + height / 2) / height;
    list.scrollRows(dy < 0 ? -rows : rows);
    list.scrollPixels(dx);
}

// Searches forward, strictly after start (-1 begins at row 0); each flag given must match, other
// LVNI flags are ignored, and -1 means no later row qualifies.
int nextItem(const ListViewControl& list, int start, UINT flags) {
    for (int row = std::max(0, start + 1); row < list.count(); ++row) {
        const UINT state = list.state(row);
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
        return row;
    }
    return -1;
}

// On input the RECT's left field carries the LVIR_* code; it is overwritten by the result, and any
// other code returns FALSE with the RECT untouched.
BOOL itemRect(ListViewControl& list, int row, RECT* rect) {
    if (!rect || !list.valid(row)) return FALSE;
    list.sync();
    switch (rect->left) {
        case LVIR_BOUNDS:
            *rect = toRECT(list.rowBounds(row));
            return TRUE;
        case LVIR_ICON:
            *rect = toRECT(list.iconBounds(row));
            return TRUE;
        case LVIR_LABEL:
            *rect = toRECT(list.labelBounds(row));
            return TRUE;
        default:
            return FALSE;
    }
}

// Column 0 stands for the whole row, as on Windows.
BOOL subItemRect(ListViewControl& list, int row, RECT* rect) {
    // The RECT's top field carries the subitem, valid from 0 to the column count minus one, with
    // column 0 allowed even when no column exists.
    if (!rect || !list.valid(row) || rect->top < 0 || rect->top >= std::max(1, list.columns)) return FALSE;
    if (rect->top == 0) return itemRect(list, row, rect);
    const int column = rect->top;
    if (rect->left != LVIR_BOUNDS && rect->left != LVIR_LABEL && rect->left != LVIR_ICON) return FALSE;
    list.sync();
    *rect = toRECT(list.cellBounds(row, column));
    // For LVIR_ICON a subitem rectangle is cut to zero width at its left edge; LVIR_LABEL and
    // LVIR_BOUNDS both give the whole cell.
    if (rect->left == LVIR_ICON) rect->right = rect->left;
    return TRUE;
}

DWORD setExtendedStyle(ListViewControl& list, DWORD mask, DWORD style) {
    const DWORD old = list.extendedStyle;
    // A zero mask lets every bit change, so the style replaces the whole value; with old 0x4, mask
    // 0x4 and style 0 the result is 0.
    if (!mask) mask = ~DWORD{0};
    list.extendedStyle = (old & ~mask) | (style & mask);
    // Check boxes appear unchecked on every row.
    if ((list.extendedStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
        // Only when the check box style is newly turned on; rows with no state image get image 1
        // through changeState, so the owner sees each change and may veto it, while rows that
        // already have one keep it.
        for (int row = 0; row < list.count(); ++row) {
            if (!(list.state(row) & LVIS_STATEIMAGEMASK))
                list.changeState(row, LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
        }
    }
    InvalidateRect(list.window.handle, nullptr, TRUE);
    return old;
}

LRESULT setImageList(ListViewControl& list, WPARAM which, LPARAM images) {
    // Slots past LVSIL_STATE are rejected with 0; a new image list marks the row height to be
    // asked again on the next sync.
    if (which > LVSIL_STATE) return 0;
    const HIMAGELIST old = std::exchange(list.images[which], reinterpret_cast<HIMAGELIST>(images));
    list.measureDue = true;
    InvalidateRect(list.window.handle, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
}

void createHeader(ListViewControl& list) {
    WindowObject& window = list.window;
    // Under LVS_NOCOLUMNHEADER no header is made and LVM_GETHEADER answers null; otherwise it
    // starts at zero height, sized later by the header layout in sync.
    if (window.style & LVS_NOCOLUMNHEADER) return;
    list.header = CreateWindowExW(0, WC_HEADER, u"", WS_CHILD | WS_VISIBLE, 0, 0, window.clientArea().width(), 0,
                                  window.handle, nullptr, nullptr, nullptr);
}

// Messages that are not list messages come back empty, so listViewProc goes on to its window
// messages.
std::optional<LRESULT> listMessage(ListViewControl& list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case LVM_GETITEMCOUNT:
            return list.count();
        case LVM_INSERTITEMW:
            // A null structure makes inserts answer -1 and sets or gets answer FALSE.
            return lParam ? list.insert(*reinterpret_cast<const LVITEMW*>(lParam)) : -1;
        case LVM_DELETEITEM:
            return list.remove(static_cast<int>(wParam)) ? TRUE : FALSE;
        case LVM_DELETEALLITEMS:
            return list.removeAll() ? TRUE : FALSE;
        case LVM_SETITEMW:
            return lParam && list.setItem(*reinterpret_cast<const LVITEMW*>(lParam)) ? TRUE : FALSE;
        case LVM_GETITEMW:
            return lParam && list.getItem(*reinterpret_cast<LVITEMW*>(lParam)) ? TRUE : FALSE;
        case LVM_SETITEMTEXTW: {
            const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
            if (!item) return FALSE;
            // A null text pointer sets an empty text; wParam names the row and iSubItem the
            // column.
            const QString text = item->pszText ? QString::fromUtf16(item->pszText) : QString();
            return list.setText(static_cast<int>(wParam), item->iSubItem, text) ? TRUE : FALSE;
        }
        case LVM_GETITEMTEXTW: {
            auto* item = reinterpret_cast<LVITEMW*>(lParam);
            // getItem fills the caller's buffer through the copied pointer; the answer is the
            // length of the text now in that buffer.
            if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
            LVITEMW query = *item;
            query.iItem = static_cast<int>(wParam);
            query.mask = LVIF_TEXT;
            if (!list.getItem(query)) return 0;
            return static_cast<LRESULT>(std::char_traits<char16_t>::length(item->pszText));
        }
        case LVM_SETITEMSTATE: {
            const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
            if (!item) return FALSE;
            const int row = static_cast<int>(wParam);
            // Row -1 applies the change to every row, stopping if a notification ends the window;
            // the answer is TRUE even when some rows veto.
            if (row != -1) return list.changeState(row, item->stateMask, item->state) ? TRUE : FALSE;
            for (int each = 0; list.alive() && each < list.count(); ++each)
                list.changeState(each, item->stateMask, item->state);
            return TRUE;
        }
        case LVM_GETITEMSTATE:
            return list.state(static_cast<int>(wParam)) & static_cast<UINT>(lParam);
        case LVM_GETNEXTITEM:
            // Only the low word of lParam carries the LVNI flags.
            return nextItem(list, static_cast<int>(wParam), static_cast<UINT>(LOWORD(lParam)));
        case LVM_GETSELECTEDCOUNT: {
            int selected = 0;
            for (int row = 0; row < list.count(); ++row) selected += (list.state(row) & LVIS_SELECTED) ? 1 : 0;
            return selected;
        }
        case LVM_SORTITEMS:
            // wParam carries the context and lParam the compare function.
            return list.sort(reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam)) ? TRUE : FALSE;
        case LVM_INSERTCOLUMNW:
            return lParam ? list.insertColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNW*>(lParam))
                          : -1;
        case LVM_SETCOLUMNW:
            return lParam && list.setColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNW*>(lParam))
                       ? TRUE
                       : FALSE;
        case LVM_GETCOLUMNW:
            return lParam && list.getColumn(static_cast<int>(wParam), *reinterpret_cast<LVCOLUMNW*>(lParam)) ? TRUE
                                                                                                             : FALSE;
        case LVM_GETCOLUMNWIDTH: {
            LVCOLUMNW column;
            column.mask = LVCF_WIDTH;
            // Reads only the width; a column that does not exist answers 0.
            return list.getColumn(static_cast<int>(wParam), column) ? column.cx : 0;
        }
        case LVM_SETCOLUMNWIDTH: {
            LVCOLUMNW column;
            column.mask = LVCF_WIDTH;
            // The low word is taken signed, so negative width codes keep their sign.
            column.cx = GET_X_LPARAM(lParam);
            return list.setColumn(static_cast<int>(wParam), column) ? TRUE : FALSE;
        }
        case LVM_GETHEADER:
            return reinterpret_cast<LRESULT>(list.header);
        case LVM_GETITEMRECT:
            return itemRect(list, static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
        case LVM_GETSUBITEMRECT:
            return subItemRect(list, static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
        case LVM_HITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
            // A null structure answers -1, no row.
            if (!info) return -1;
            list.sync();
            return list.hitTest(*info);
        }
        case LVM_GETTOPINDEX:
            list.sync();
            return list.topIndex();
        case LVM_GETCOUNTPERPAGE:
            list.sync();
            return list.countPerPage();
        case LVM_ENSUREVISIBLE:
            // An invalid row answers FALSE before any pending layout is applied.
            if (!list.valid(static_cast<int>(wParam))) return FALSE;
            list.sync();
            list.ensureVisible(static_cast<int>(wParam));
            return TRUE;
        case LVM_SCROLL:
            // wParam carries dx in pixels, lParam dy in pixels.
            scrollBy(list, static_cast<int>(wParam), static_cast<int>(lParam));
            return TRUE;
        case LVM_SETIMAGELIST:
            return setImageList(list, wParam, lParam);
        case LVM_GETIMAGELIST:
            return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(list.images[wParam]) : 0;
        case LVM_SETEXTENDEDLISTVIEWSTYLE:
            return setExtendedStyle(list, static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return list.extendedStyle;
        case LVM_SETTEXTBKCOLOR:
            // Colour changes do not repaint by themselves; they show on the next paint.
            list.textBackground = static_cast<COLORREF>(lParam);
            return TRUE;
        case LVM_GETTEXTBKCOLOR:
            return list.textBackground;
        case LVM_SETBKCOLOR:
            list.background = static_cast<COLORREF>(lParam);
            return TRUE;
        default:
            return std::nullopt;
    }
}

}  // namespace

// ---- input ----

void ListViewControl::sendClick(UINT code, int row, QPoint at) {
    // A click off any row, or on a row that has since gone, reports row -1 and lParam 0.
    NMITEMACTIVATE click;
    click.iItem = valid(row) ? row : -1;
    click.ptAction = POINT{at.x(), at.y()};
    click.lParam = valid(row) ? data(row) : 0;
    notify(click.hdr, code);
}

void ListViewControl::pressLeft(LPARAM point, bool doubleClick) {
    // Focus handlers run inside SetFocus and may end the window, hence the liveness check.
    if (GetFocus() != window.handle) SetFocus(window.handle);
    if (!alive()) return;
    sync();
    LVHITTESTINFO hit;
    hit.pt = POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    // A persistent index follows the row through insertions and removals made by selectOnly's
    // notifications and turns invalid if the row is deleted; a miss deselects every row.
    const QPersistentModelIndex row(index(hitTest(hit)));
    selectOnly(row.isValid() ? row.row() : -1);
    if (!alive()) return;
    // A double click reports NM_DBLCLK at once and starts no drag detection.
    if (doubleClick) {
        sendClick(NM_DBLCLK, row.isValid() ? row.row() : -1, pointOf(point));
        return;
    }
    // Drag detection as the system runs it inside the press: until the
    // pointer leaves the drag rectangle or the button goes up, the list takes
    // the mouse messages itself.
    press_ = Press{row, pointOf(point)};
    // Capture makes moves and the button release reach the list even outside it.
    SetCapture(window.handle);
}

void ListViewControl::endPress() {
    // The press is cleared before releasing the capture: ReleaseCapture sends WM_CAPTURECHANGED,
    // whose handler calls takeMouse, and with no press left that call does nothing.
    press_.reset();
    if (GetCapture() == window.handle) ReleaseCapture();
}

bool ListViewControl::takeMouse(UINT message, LPARAM point) {
    if (!press_) return false;
    // A copy is taken because endPress clears the press before the notifications go out.
    const Press started = *press_;
    const QPoint at = pointOf(point);
    if (message == WM_MOUSEMOVE) {
        // Moves inside the drag rectangle are swallowed. Leaving it ends the press and sends
        // LVN_BEGINDRAG with the press point, not the current one, unless the press missed every
        // row or that row is gone.
        if (!beyondDragRectangle(started.at, at)) return true;
        endPress();
        if (!alive() || !started.row.isValid()) return true;
        NMLISTVIEW drag;
        drag.iItem = started.row.row();
        drag.ptAction = POINT{started.at.x(), started.at.y()};
        drag.lParam = data(drag.iItem);
        notify(drag.hdr, LVN_BEGINDRAG);
        return true;
    }
    if (message == WM_LBUTTONUP) {
        endPress();
        // A release before any drag reports NM_CLICK at the release point.
        if (alive()) sendClick(NM_CLICK, started.row.isValid() ? started.row.row() : -1, at);
        return true;
    }
    // Any other message, including WM_NULL on losing the capture, ends the detection and is left
    // to normal handling.
    endPress();
    return false;
}

void ListViewControl::pressRight(LPARAM point) {
    if (GetFocus() != window.handle) SetFocus(window.handle);
    if (!alive()) return;
    sync();
    LVHITTESTINFO hit;
    hit.pt = POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    const QPersistentModelIndex row(index(hitTest(hit)));
    // A right press on a selected row only moves the focus, keeping a multiple selection;
    // elsewhere it selects that row alone or, on a miss, deselects all. NM_RCLICK follows while
    // the window lives.
    if (row.isValid() && (state(row.row()) & LVIS_SELECTED)) {
        changeState(row.row(), LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        selectOnly(row.isValid() ? row.row() : -1);
    }
    if (alive()) sendClick(NM_RCLICK, row.isValid() ? row.row() : -1, pointOf(point));
}

bool ListViewControl::key(UINT vk) {
    sync();
    // Space swaps the current row's state image between 1 and 2; image 0 becomes 1. Without check
    // boxes or a current row the key is left unhandled.
    if (vk == VK_SPACE) {
        const QModelIndex focused = tree->selectionModel()->currentIndex();
        if (!(extendedStyle & LVS_EX_CHECKBOXES) || !focused.isValid()) return false;
        const UINT image = (state(focused.row()) & LVIS_STATEIMAGEMASK) >> 12;
        changeState(focused.row(), LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(image == 1 ? 2 : 1));
        return true;
    }
    const std::optional<QModelIndex> target = tree->keyTarget(vk);
    if (!target) return false;
    const QPersistentModelIndex next(*target);
    // A navigating key is consumed even when it gives no valid row, for instance in an empty list.
    if (!next.isValid()) return true;
    selectOnly(next.row());
    if (alive() && next.isValid()) ensureVisible(next.row());
    return true;
}

std::optional<LRESULT> listViewProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    ListViewControl* list = listViewOf(window);
    // Windows without a list control, or whose tree is gone, get no answer here; list messages are
    // tried before window messages.
    if (!list || !list->tree) return std::nullopt;
    if (const auto answer = listMessage(*list, message, wParam, lParam)) return answer;
    switch (message) {
        case WM_CREATE:
            createHeader(*list);
            return 0;
        case WM_PAINT:
            paint(*list, wParam);
            return 0;
        case WM_SIZE:
        // Size and style changes only mark the layout due; it is applied on the next sync.
        case WM_STYLECHANGED:
            list->layoutDue = true;
            return 0;
        case WM_SETFONT:
            // The font is stored for drawing and passed on to the header; the low word of lParam
            // asks for a redraw.
            window.font = reinterpret_cast<HFONT>(wParam);
            if (list->header) SendMessageW(list->header, WM_SETFONT, wParam, lParam);
            list->measureDue = true;
            if (LOWORD(static_cast<uintptr_t>(lParam))) InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            list->pressLeft(lParam, message == WM_LBUTTONDBLCLK);
            return 0;
        case WM_RBUTTONDOWN:
            list->pressRight(lParam);
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the drag detection ends.
            if (reinterpret_cast<HWND>(lParam) != window.handle) list->takeMouse(WM_NULL, 0);
            return 0;
        case WM_KEYDOWN:
            // Keys the list does not handle get no answer, so default handling takes them.
            if (!list->key(static_cast<UINT>(wParam))) return std::nullopt;
            return 0;
        case WM_MOUSEWHEEL:
            list->sync();
            // One WHEEL_DELTA notch scrolls three rows, forward scrolling up: a delta of 240 gives
            // -6 rows, and integer division drops small deltas, 30 giving 0.
            list->scrollRows(-GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA);
            return 0;
        case WM_VSCROLL:
        case WM_HSCROLL:
            scroll(*list, message == WM_VSCROLL, wParam);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Highlighting and the focus state depend on the keyboard focus, so the whole list is
            // repainted.
            InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace platform::gui

using namespace platform::gui;

// Succeeds for any existing window and changes nothing about its scroll bars.
BOOL InitializeFlatSB(HWND window) {
    return IsWindow(window);
}

// The bar and arrow arguments are ignored; succeeds for any existing window.
BOOL FlatSB_EnableScrollBar(HWND window, int, UINT) {
    return IsWindow(window);
}
