// List boxes: strings with item data at a fixed height, painted and
// scrolled by the layer. As a combo box's drop list, its mouse input chooses
// an item or closes it.
#include "CListBox.h"
#include "ControlKinds.h"
#include "SystemMetrics.h"
#include "WindowDC.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// One row: its string and the value set by LB_SETITEMDATA, which starts at 0.
struct ListItem {
    CString text;
    uintptr_t data = 0;
};

// A list box's state kept by the layer alone: rows of equal height, a single selection and the
// index of the first row shown, which together give each row's place in the client area.
class ListBoxControl final : public NativeControl {
public:
    // The row height starts as the text height of the default GUI font; WM_SETFONT and
    // LB_SETITEMHEIGHT change it later.
    explicit ListBoxControl(WindowObject& owner) : window(owner), itemHeight(fontHeight(nullptr)) {}

    // A list box has no Qt widget: a new client area only changes what
    // is visible.
    void place(const QRect&) override { setTop(top); }

    WindowObject& window;
    std::vector<ListItem> items;
    // -1 when no row is selected.
    int selection = -1;
    // The first row shown; setTop keeps it between 0 and count() - perPage().
    int top = 0;
    int itemHeight;
    HWND dropOwner = nullptr;

    int count() const { return static_cast<int>(items.size()); }
    // Takes intptr_t so that an index taken from wParam, negative ones included, is compared
    // without truncation.
    bool valid(intptr_t index) const { return index >= 0 && index < count(); }
    // The items fully visible.
    int perPage() const { return itemHeight > 0 ? window.clientArea().height() / itemHeight : 0; }
    RECT itemRect(int index) const {
        // With top 3 and a height of 16, row 5 starts at y 32; rows above top get a negative y.
        const int y = (index - top) * itemHeight;
        return RECT{0, y, window.clientArea().width(), y + itemHeight};
    }
    // A row that is only partly inside the client area still counts as shown.
    bool shown(int index) const {
        const RECT r = itemRect(index);
        return r.bottom > 0 && r.top < window.clientArea().height();
    }
    // Where drawing and colours are asked: the combo box of a drop list,
    // else the parent.
    HWND owner() const { return dropOwner ? dropOwner : window.isChild() ? window.parent : nullptr; }

    void setTop(int index);
    void select(int index);
    void showItem(int index);
    void draw(HDC dc, int index, UINT action);
    void paint(HDC given);
    HBRUSH brush(HDC dc);
    int itemAt(LPARAM point) const;
    bool insideWindow(LPARAM point) const;
};

ListBoxControl* listBoxOf(const WindowObject& window) {
    return window.windowClass.kind == WindowKind::ListBox ? static_cast<ListBoxControl*>(window.native.get())
                                                          : nullptr;
}

// A list of 10 rows with 4 per page gives a limit of 6, so setTop(8) lands on 6; an empty or fully
// visible list always clamps to 0.
void ListBoxControl::setTop(int index) {
    const int limit = std::max(0, count() - perPage());
    const int next = std::clamp(index, 0, limit);
    const bool moved = next != top;
    top = next;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = count() - 1;
    info.nPage = static_cast<UINT>(perPage());
    info.nPos = top;
    SetScrollInfo(window.handle, SB_VERT, &info, TRUE);
    // The scroll bar is updated on every call because the count or the page may have changed even
    // when top stays the same; the list is repainted only when top moves.
    if (moved) InvalidateRect(window.handle, nullptr, TRUE);
}

// With top 0 and 4 rows a page, showing row 6 sets top to 3, which makes it the last full row.
void ListBoxControl::showItem(int index) {
    if (index < top) {
        setTop(index);
    } else if (index >= top + perPage()) {
        setTop(index - perPage() + 1);
    }
}

// Draws the old and the new selection at once, as the system does.
void ListBoxControl::select(int index) {
    // The selection is stored before drawing, so the previous row is drawn unselected and the new
    // one selected.
    const int previous = std::exchange(selection, index);
    // A hidden list only records the selection.
    if (previous == index || !isVisible(window)) return;
    const HDC dc = clientDC(window.handle);
    for (const int i : {previous, index}) {
        // Each row is checked again because a WM_DRAWITEM handler may end the window.
        if (valid(i) && shown(i) && !window.destroying) draw(dc, i, ODA_SELECT);
    }
    releaseWindowDC(window.handle, dc);
}

// The owner's answer to WM_CTLCOLORLISTBOX is used; the window colour brush is used when there is
// no owner or it answers null.
HBRUSH ListBoxControl::brush(HDC dc) {
    const HWND colours = owner();
    const auto given = colours ? reinterpret_cast<HBRUSH>(SendMessageW(colours, WM_CTLCOLORLISTBOX,
                                                                        reinterpret_cast<WPARAM>(dc),
                                                                        reinterpret_cast<LPARAM>(window.handle)))
                               : nullptr;
    return given ? given : GetSysColorBrush(COLOR_WINDOW);
}

void ListBoxControl::draw(HDC dc, int index, UINT action) {
    const RECT r = itemRect(index);
    const bool isSelected = index == selection;
    if (window.style & LBS_OWNERDRAWFIXED) {
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_LISTBOX;
        item.CtlID = window.id;
        item.itemID = static_cast<UINT>(index);
        item.itemAction = action;
        // The focus state is given only to the selected row, and only while the list has the
        // focus.
        item.itemState = isSelected ? (GetFocus() == window.handle ? ODS_SELECTED | ODS_FOCUS : ODS_SELECTED) : 0;
        item.hwndItem = window.handle;
        item.hDC = dc;
        item.rcItem = r;
        item.itemData = items[static_cast<size_t>(index)].data;
        if (const HWND to = owner()) SendMessageW(to, WM_DRAWITEM, window.id, reinterpret_cast<LPARAM>(&item));
        return;
    }
    if (isSelected) {
        fillSolidRect(dc, r, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        FillRect(dc, &r, brush(dc));
    }
    const HGDIOBJ font = window.font ? static_cast<HGDIOBJ>(window.font) : GetStockObject(DEFAULT_GUI_FONT);
    const HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // The text is kept 2 pixels from the left edge.
    RECT text{r.left + 2, r.top, r.right, r.bottom};
    const CString& label = items[static_cast<size_t>(index)].text;
    // DT_NOPREFIX shows "&" as it is; each row is one line, centred vertically.
    DrawTextW(dc, label.GetString(), label.GetLength(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
}

void ListBoxControl::paint(HDC given) {
    PAINTSTRUCT ps;
    // A context passed in wParam gets the whole client area; otherwise only the update rectangle
    // is drawn.
    const HDC dc = given ? given : BeginPaint(window.handle, &ps);
    const RECT area = given ? RECT{0, 0, window.clientArea().width(), window.clientArea().height()} : ps.rcPaint;
    // A handler may change or end the list while drawing: each step looks again.
    for (int i = top; valid(i) && shown(i) && !window.destroying; ++i) {
        const RECT r = itemRect(i);
        if (r.bottom > area.top && r.top < area.bottom) draw(dc, i, ODA_DRAWENTIRE);
    }
    if (!given) EndPaint(window.handle, &ps);
}

int ListBoxControl::itemAt(LPARAM point) const {
    const int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
    const QRect client = window.clientArea();
    // Points outside the client area, or a zero row height that would divide by zero, give -1.
    if (x < 0 || y < 0 || x >= client.width() || y >= client.height() || itemHeight <= 0) return -1;
    // With top 2 and a height of 16, y 40 is row 2 + 40 / 16 = 4.
    const int index = top + y / itemHeight;
    return valid(index) ? index : -1;
}

// Client coordinates (the drop list holds the capture) of a point within
// the window, frame included.
bool ListBoxControl::insideWindow(LPARAM point) const {
    // Adding the client area's offset turns client coordinates into window coordinates, so a press
    // on the frame counts as inside.
    const QPoint at = QPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point)) + window.clientArea().topLeft();
    return QRect(0, 0, window.width(), window.height()).contains(at);
}

// The caller's buffer must hold the length plus a terminator; the answer is the length without the
// terminator.
LRESULT copyText(const CString& text, LPARAM buffer) {
    auto* out = reinterpret_cast<char16_t*>(buffer);
    if (!out) return LB_ERR;
    std::copy_n(text.GetString(), text.GetLength(), out);
    out[text.GetLength()] = u'\0';
    return text.GetLength();
}

// An index of -1 appends. A selection at or after the insertion point moves down one: selection 3
// becomes 4 after an insert at 2.
LRESULT insert(ListBoxControl& list, intptr_t index, LPARAM text) {
    if (index == -1) index = list.count();
    if (index < 0 || index > list.count()) return LB_ERR;
    // A null string pointer inserts an empty row.
    const CString label(text ? reinterpret_cast<const char16_t*>(text) : u"");
    list.items.insert(list.items.begin() + index, ListItem{label, 0});
    if (list.selection >= index) ++list.selection;
    // setTop refreshes the scroll range for the new count.
    list.setTop(list.top);
    InvalidateRect(list.window.handle, nullptr, TRUE);
    return index;
}

std::optional<LRESULT> listMessage(ListBoxControl& list, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto index = static_cast<intptr_t>(wParam);
    // It is only called after valid(index) has been checked.
    const auto item = [&]() -> ListItem& { return list.items[static_cast<size_t>(index)]; };
    switch (message) {
        case LB_ADDSTRING:
            return insert(list, -1, lParam);
        case LB_INSERTSTRING:
            return insert(list, index, lParam);
        case LB_RESETCONTENT:
            list.items.clear();
            list.selection = -1;
            list.setTop(0);
            InvalidateRect(list.window.handle, nullptr, TRUE);
            return LB_OKAY;
        case LB_GETCOUNT:
            return list.count();
        case LB_GETTEXT:
            return list.valid(index) ? copyText(item().text, lParam) : LB_ERR;
        case LB_GETTEXTLEN:
            return list.valid(index) ? item().text.GetLength() : LB_ERR;
        case LB_GETITEMDATA:
            return list.valid(index) ? static_cast<LRESULT>(item().data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!list.valid(index)) return LB_ERR;
            item().data = static_cast<uintptr_t>(lParam);
            return LB_OKAY;
        case LB_GETCURSEL:
            return list.selection;
        case LB_SETCURSEL:
            // -1 clears the selection and, as in Win32, answers LB_ERR.
            if (index != -1 && !list.valid(index)) return LB_ERR;
            if (index >= 0) list.showItem(static_cast<int>(index));
            list.select(static_cast<int>(index));
            return index >= 0 ? index : LB_ERR;
        case LB_GETTOPINDEX:
            return list.top;
        case LB_SETTOPINDEX:
            // Index 0 is also accepted when the list is empty.
            if (!list.valid(index) && !(index == 0 && list.count() == 0)) return LB_ERR;
            list.setTop(static_cast<int>(index));
            return LB_OKAY;
        case LB_GETITEMRECT:
            // The same exception gives the rectangle of row 0 for an empty list.
            if (!lParam || !(list.valid(index) || (index == 0 && list.count() == 0))) return LB_ERR;
            *reinterpret_cast<RECT*>(lParam) = list.itemRect(static_cast<int>(index));
            return 1;
        case LB_GETITEMHEIGHT:
            return list.itemHeight;
        case LB_SETITEMHEIGHT:
            // Heights from 1 to 255 are accepted.
            if (lParam <= 0 || lParam > 255) return LB_ERR;
            list.itemHeight = static_cast<int>(lParam);
            // A new height changes perPage(), so top is clamped again.
            list.setTop(list.top);
            InvalidateRect(list.window.handle, nullptr, TRUE);
            return LB_OKAY;
        default:
            return std::nullopt;
    }
}

// The result is not clamped; setTop does that. A page moves one row less than perPage(), and at
// least 1: 5 rows a page scroll by 4. SB_BOTTOM asks for count(), which setTop cuts to count() -
// perPage().
int scrollTarget(const ListBoxControl& list, WPARAM wParam) {
    const int page = std::max(1, list.perPage() - 1);
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            return list.top - 1;
        case SB_LINEDOWN:
            return list.top + 1;
        case SB_PAGEUP:
            return list.top - page;
        case SB_PAGEDOWN:
            return list.top + page;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            return HIWORD(wParam);
        case SB_TOP:
            return 0;
        case SB_BOTTOM:
            return list.count();
        default:
            return list.top;
    }
}

// The mouse of a drop list: it holds the capture, so presses anywhere come
// here. A press outside closes the list unchanged, a release on an item
// chooses it, and the pointer over an item selects it.
std::optional<LRESULT> dropMouse(ListBoxControl& list, UINT message, LPARAM lParam) {
    // An index of -1 means the pointer is not over a row.
    const int index = list.itemAt(lParam);
    switch (message) {
        case WM_MOUSEMOVE:
            if (index >= 0) list.select(index);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (!list.insideWindow(lParam)) {
                // A press outside the window closes the list with nothing chosen.
                dropListClosed(list.dropOwner, std::nullopt);
            } else if (index >= 0) {
                list.select(index);
            }
            return 0;
        case WM_LBUTTONUP:
            // A release over no row leaves the list open.
            if (index >= 0) dropListClosed(list.dropOwner, index);
            return 0;
        case WM_CAPTURECHANGED:
            // Losing the capture closes the list unchanged.
            dropListClosed(list.dropOwner, std::nullopt);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace

// The text height of the font in a memory context; a null font measures the default GUI font.
int fontHeight(HFONT font) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return metrics.tmHeight;
}

std::unique_ptr<NativeControl> listBoxControl(WindowObject& window) {
    return std::make_unique<ListBoxControl>(window);
}

// A handle that is not a list box is ignored; a null combo makes the list an ordinary one again.
void setDropOwner(HWND list, HWND combo) {
    const auto object = windowObject(list);
    if (ListBoxControl* control = object ? listBoxOf(*object) : nullptr) control->dropOwner = combo;
}

std::optional<LRESULT> listBoxProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    ListBoxControl* list = listBoxOf(window);
    if (!list) return std::nullopt;
    // List box messages come first, then the mouse of a drop list, then the window messages below.
    if (const auto answer = listMessage(*list, message, wParam, lParam)) return answer;
    if (list->dropOwner) {
        if (const auto answer = dropMouse(*list, message, lParam)) return answer;
    }
    switch (message) {
        case WM_ERASEBKGND: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            const HBRUSH background = list->brush(dc);
            RECT box;
            // Only the clip box is filled; answering 1 reports the background as erased.
            if (GetClipBox(dc, &box) != ERROR) FillRect(dc, &box, background);
            return 1;
        }
        case WM_PAINT:
            list->paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_SETFONT:
            // An owner-drawn list keeps its row height; setTop clamps top again, and no answer
            // leaves the font to further handling.
            if (!(window.style & LBS_OWNERDRAWFIXED)) list->itemHeight = fontHeight(reinterpret_cast<HFONT>(wParam));
            list->setTop(list->top);
            return std::nullopt;
        case WM_VSCROLL:
            list->setTop(scrollTarget(*list, wParam));
            return 0;
        case WM_MOUSEWHEEL:
            // A delta of 120 moves the list up 3 rows, and -240 moves it down 6.
            list->setTop(list->top - GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace platform::gui
