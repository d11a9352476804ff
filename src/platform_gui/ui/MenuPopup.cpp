// TrackPopupMenu: a menu's popup window and the modal loop that runs it.
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

#include "CMenu.h"
#include "MenuObject.h"
#include "SystemMetrics.h"
#include "WindowObject.h"
#include "platform/errors/LastError.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// Items start this many pixels in from the left and top, and run adds as much again past the last
// item's right and bottom edges. paint fills that margin with three one-pixel rectangles, each
// drawn inside the one before.
constexpr int kFrame = 3;            // the raised frame around the items
// measure adds twice this to the text's width, and drawItem insets the text by it on both sides.
// For example, text 60 pixels wide makes an item 94 pixels wide, with the text drawn from 17 to
// 77.
constexpr int kTextMargin = 17;      // either side of a string item's text (the check mark's column)
// A separator measures 0 wide and this high. drawItem puts its two lines at (top + bottom) / 2 -
// 1. For example, a separator with top 3 has an exclusive bottom of 12, so its lines fall at rows
// 6 and 7.
constexpr int kSeparatorHeight = 9;  // an etched line in the middle

// This is the menu of the innermost running TrackPopupMenu. Each call saves the previous value and
// restores it after its loop, so nested calls unwind in order.
HMENU tracking = nullptr;
class MenuPopup;
// The popups shown, outermost first.
std::vector<MenuPopup*> shownPopups;

// The same stock font is used to measure items, to draw string items and to set up the DC handed
// to owner-drawn items, so sizes and drawing agree.
HFONT menuFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The text is measured on a memory DC compatible with the screen. The menu font is selected only
// for the measurement, and the previous object is put back before returning.
SIZE textSize(const CString& text) {
    CDC dc;
    dc.Attach(CreateCompatibleDC(nullptr));
    const HGDIOBJ previous = SelectObject(dc, menuFont());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
    SelectObject(dc, previous);
    return size;
}

// Only a separator is unselectable. Owner-drawn and string items all qualify, whatever their other
// flags. itemAt, step and drawItem rely on this test.
bool selectable(const MenuItem& item) {
    return !(item.flags & MF_SEPARATOR);
}

// The popup of one TrackPopupMenu call: it holds the capture, so every mouse
// message comes to it, and an application event filter takes the keys.
class MenuPopup final : public CWnd {
public:
    // The popup keeps its own copy of the items, so the list it measured stays the list it draws
    // and indexes, even if the menu object changes during the loop.
    MenuPopup(HMENU menu, const std::vector<MenuItem>& items, HWND owner)
        : menu_(menu), items_(items), owner_(owner) {}

    // The chosen item's id; none when the menu was dismissed.
    std::optional<UINT_PTR> run(POINT at);
    // EndMenu calls this on every shown popup. finish ignores it once the menu has already ended.
    void dismiss() { finish(std::nullopt); }

protected:
    // This handles painting and the mouse itself. Losing the capture or being destroyed ends the
    // menu with no choice.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // While run is active, this filter is installed on the whole application. It swallows every
    // key press and release, so nothing else sees keys while the menu is open. Presses go to key
    // inside guardedCall.
    class KeyFilter final : public QObject {
    public:
        explicit KeyFilter(MenuPopup& popup) : popup_(popup) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyRelease) return true;
            if (event->type() != QEvent::KeyPress) return false;
            guardedCall([&] { popup_.key(static_cast<QKeyEvent*>(event)->key()); });
            return true;
        }

    private:
        MenuPopup& popup_;
    };

    // The owner is looked up by handle each time, because any WM_MEASUREITEM or WM_DRAWITEM
    // handler, or anything else during the loop, may have destroyed it.
    bool ownerAlive() const;
    // Measures every item (owner-drawn ones by their owner); false when the
    // owner went meanwhile.
    bool measure();
    void paint();
    void drawItem(HDC dc, int index, UINT action);
    void setSelected(int index);
    int itemAt(LPARAM point) const;
    bool inside(LPARAM point) const;
    void mouse(UINT message, LPARAM point);
    void key(int key);
    void step(int direction);
    void finish(std::optional<UINT_PTR> choice);

    HMENU menu_;
    std::vector<MenuItem> items_;
    // There is one rectangle per item at the same index; after measure, all of them share the
    // widest width.
    std::vector<QRect> rects_;  // client coordinates
    HWND owner_;
    // -1 means no item is selected; otherwise this is an index of a selectable item.
    int selected_ = -1;
    // This is set once, by the first finish. Every later finish, including the one WM_DESTROY
    // brings, keeps the first choice.
    bool done_ = false;
    std::optional<UINT_PTR> choice_;
    // This is non-null only while run's loop exists, so finish can end it.
    QEventLoop* loop_ = nullptr;
};

bool MenuPopup::ownerAlive() const {
    const auto owner = windowObject(owner_);
    return owner && !beingDestroyed(*owner);
}

bool MenuPopup::measure() {
    // The row height is the height of "M" plus 6. Owner-drawn items are offered the same height as
    // their default.
    const int stringHeight = textSize(u"M").cy + 6;
    int top = kFrame;
    for (const MenuItem& item : items_) {
        // A separator keeps this size. Any other item takes the owner's answer or its measured
        // text.
        SIZE size{0, kSeparatorHeight};
        if (item.flags & MF_OWNERDRAW) {
            MEASUREITEMSTRUCT measure;
            measure.CtlType = ODT_MENU;
            measure.itemID = static_cast<UINT>(item.id);
            measure.itemHeight = static_cast<UINT>(stringHeight);
            measure.itemData = item.data;
            // The owner is checked before each send because the previous item's WM_MEASUREITEM
            // handler may have destroyed it.
            if (!ownerAlive()) return false;
            SendMessageW(owner_, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
            size = SIZE{static_cast<LONG>(measure.itemWidth), static_cast<LONG>(measure.itemHeight)};
        } else if (selectable(item)) {
            size = SIZE{textSize(item.text).cx + 2 * kTextMargin, stringHeight};
        }
        rects_.emplace_back(kFrame, top, static_cast<int>(size.cx), static_cast<int>(size.cy));
        top += static_cast<int>(size.cy);
    }
    // rects_ is never empty here, because run returns before measuring an empty menu.
    const int width = std::max_element(rects_.begin(), rects_.end(), [](const QRect& a, const QRect& b) {
                          return a.width() < b.width();
                      })->width();
    for (QRect& r : rects_) r.setWidth(width);
    // The last send may also have ended the owner.
    return ownerAlive();
}

std::optional<UINT_PTR> MenuPopup::run(POINT at) {
    if (items_.empty() || !measure()) return std::nullopt;
    const QRect last = rects_.back();
    // QRect's right() is inclusive. For example, two 20-pixel string items at tops 3 and 23 give a
    // bottom() of 42 for the last one, so the window is 46 pixels high.
    const int width = last.right() + 1 + kFrame, height = last.bottom() + 1 + kFrame;
    // Kept on the screen: flipped to the other side of the point where it
    // would leave it, moved in where that does not help either.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int x = at.x, y = at.y;
    // Example: on a 1920-pixel-wide screen, a 100-pixel menu at x 1900 flips to 1800. A menu too
    // wide for either side is set flush right, and the clamp below keeps it from starting left of
    // 0.
    if (x + width > screenWidth) x = x - width >= 0 ? x - width : screenWidth - width;
    if (y + height > screenHeight) y = y - height >= 0 ? y - height : screenHeight - height;
    x = std::max(0, x);
    y = std::max(0, y);
    // The popup is never activated and stays above other windows. If creation fails, the call
    // returns no choice.
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, nullptr, u"", WS_POPUP, x, y, width, height,
                  owner_, nullptr)) {
        return std::nullopt;
    }
    QEventLoop loop;
    loop_ = &loop;
    KeyFilter keys(*this);
    QCoreApplication::instance()->installEventFilter(&keys);
    // The owner may go while the menu is shown: so does the menu.
    if (QWidget* ownerWidget = windowWidget(owner_)) {
        // The loop is the context object, so this connection ends when run returns.
        QObject::connect(ownerWidget, &QObject::destroyed, &loop, [this] { finish(std::nullopt); });
    }
    ShowWindow(SW_SHOWNA);
    UpdateWindow();
    // Painting sends WM_DRAWITEM, and a handler of it may end the menu. Each step from here on
    // checks done_, so a menu that is already finished does not start a loop that nothing would
    // exit.
    if (!done_) SetCapture();
    // Keys reach a program only in its active window, and the menu never
    // takes activation (nor has a window of the program in front when it
    // belongs to a tray icon): it takes the keyboard while it is open.
    const QPointer<QWidget> widget = windowWidget(m_hWnd);
    if (!done_ && widget) widget->grabKeyboard();
    if (!done_) loop.exec();
    if (widget) widget->releaseKeyboard();
    QCoreApplication::instance()->removeEventFilter(&keys);
    loop_ = nullptr;
    // The window is destroyed after the loop. Its WM_DESTROY reaches finish, which does nothing
    // because done_ is already set, so choice_ survives.
    DestroyWindow();
    return choice_;
}

BOOL MenuPopup::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
        case WM_ERASEBKGND:
            *result = 1;
            return TRUE;
        case WM_PAINT:
            paint();
            return TRUE;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
            // With the capture held, these messages also come for points outside the popup.
            // GET_X_LPARAM and GET_Y_LPARAM keep their negative coordinates.
            mouse(message, lParam);
            return TRUE;
        case WM_CAPTURECHANGED:
        case WM_DESTROY:
            finish(std::nullopt);
            return FALSE;
        default:
            return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
}

void MenuPopup::paint() {
    PAINTSTRUCT ps;
    CDC dc;
    dc.Attach(BeginPaint(m_hWnd, &ps));
    CRect r;
    GetClientRect(&r);
    dc.Draw3dRect(&r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    r.DeflateRect(1, 1);
    dc.Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    r.DeflateRect(1, 1);
    dc.Draw3dRect(&r, GetSysColor(COLOR_MENU), GetSysColor(COLOR_MENU));
    // The loop stops if an owner's WM_DRAWITEM handler destroyed the popup.
    for (int i = 0; i < static_cast<int>(items_.size()) && m_hWnd; ++i) drawItem(dc, i, ODA_DRAWENTIRE);
    EndPaint(m_hWnd, &ps);
    dc.Detach();
}

void MenuPopup::drawItem(HDC dc, int index, UINT action) {
    const MenuItem& item = items_[static_cast<size_t>(index)];
    const QRect& box = rects_[static_cast<size_t>(index)];
    // RECT's right and bottom are exclusive. For example, a box at left 3 with width 94 has
    // right() 96, so the RECT ends at 97.
    RECT r{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
    const bool isSelected = index == selected_;
    if (item.flags & MF_OWNERDRAW) {
        if (!ownerAlive()) return;
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_MENU;
        draw.itemID = static_cast<UINT>(item.id);
        draw.itemAction = action;
        draw.itemState = isSelected ? ODS_SELECTED : 0;
        // For menus, hwndItem carries the menu handle rather than a window.
        draw.hwndItem = reinterpret_cast<HWND>(menu_);
        draw.hDC = dc;
        draw.rcItem = r;
        draw.itemData = item.data;
        // As a menu's own items: the owner draws into a DC holding the menu font.
        const HGDIOBJ previous = SelectObject(dc, menuFont());
        SendMessageW(owner_, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
        SelectObject(dc, previous);
        return;
    }
    CDC target;
    target.Attach(dc);
    target.FillSolidRect(&r, GetSysColor(isSelected ? COLOR_HIGHLIGHT : COLOR_MENU));
    if (!selectable(item)) {
        // The etched line is a shadow row with a highlight row under it, inset one pixel on each
        // side.
        const int middle = (r.top + r.bottom) / 2 - 1;
        target.FillSolidRect(r.left + 1, middle, r.right - r.left - 2, 1, GetSysColor(COLOR_BTNSHADOW));
        target.FillSolidRect(r.left + 1, middle + 1, r.right - r.left - 2, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    } else {
        const HGDIOBJ previous = SelectObject(dc, menuFont());
        target.SetBkMode(TRANSPARENT);
        target.SetTextColor(GetSysColor(isSelected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        RECT text{r.left + kTextMargin, r.top, r.right - kTextMargin, r.bottom};
        target.DrawText(item.text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, previous);
    }
    target.Detach();
}

void MenuPopup::setSelected(int index) {
    // An item is redrawn only when the selection really changes, and only while the window still
    // exists.
    if (index == selected_ || !m_hWnd) return;
    const int previous = std::exchange(selected_, index);
    CDC dc;
    dc.Attach(GetDC(m_hWnd));
    // Only the item losing the selection and the item gaining it are redrawn, using ODA_SELECT. An
    // index of -1 (none) is skipped.
    for (const int i : {previous, index}) {
        if (i >= 0 && m_hWnd) drawItem(dc, i, ODA_SELECT);
    }
    ReleaseDC(m_hWnd, dc.Detach());
}

int MenuPopup::itemAt(LPARAM point) const {
    const QPoint at(GET_X_LPARAM(point), GET_Y_LPARAM(point));
    for (size_t i = 0; i < rects_.size(); ++i) {
        // The frame, separators and points outside every rectangle answer -1. Moving over them
        // therefore clears the selection.
        if (rects_[i].contains(at) && selectable(items_[i])) return static_cast<int>(i);
    }
    return -1;
}

bool MenuPopup::inside(LPARAM point) const {
    CRect client;
    GetClientRect(&client);
    // The frame counts as inside, so a press on it keeps the menu open.
    return client.PtInRect(CPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point)));
}

void MenuPopup::mouse(UINT message, LPARAM point) {
    const int item = itemAt(point);
    switch (message) {
        case WM_MOUSEMOVE:
            setSelected(item);
            return;
        case WM_LBUTTONUP:
            // A left release on a selectable item chooses it. Anywhere else it does nothing, so
            // the release of the click that opened the menu does not close it.
            if (item >= 0) finish(items_[static_cast<size_t>(item)].id);
            return;
        default:
            // A press outside dismisses the menu; one inside only selects.
            if (!inside(point)) {
                finish(std::nullopt);
            } else {
                setSelected(item);
            }
            return;
    }
}

void MenuPopup::key(int key) {
    switch (key) {
        case Qt::Key_Escape:
            finish(std::nullopt);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter with nothing selected does nothing. Other keys fall to the default case and
            // are still swallowed by the filter.
            if (selected_ >= 0) finish(items_[static_cast<size_t>(selected_)].id);
            return;
        case Qt::Key_Up:
            step(-1);
            return;
        case Qt::Key_Down:
            step(1);
            return;
        default:
            return;
    }
}

// The next selectable item in the direction, wrapping round.
void MenuPopup::step(int direction) {
    const int count = static_cast<int>(items_.size());
    // Example with 4 items and none selected: going up starts from 4, so (4 - 1 + 4) % 4 selects
    // item 3. Going down starts from -1, so (-1 + 1 + 4) % 4 selects item 0.
    int index = selected_ < 0 && direction < 0 ? count : selected_;
    // At most count tries are made, so a menu of only separators selects nothing. An empty menu
    // never reaches the modulo.
    for (int tried = 0; tried < count; ++tried) {
        index = (index + direction + count) % count;
        if (selectable(items_[static_cast<size_t>(index)])) {
            setSelected(index);
            return;
        }
    }
}

void MenuPopup::finish(std::optional<UINT_PTR> choice) {
    if (done_) return;
    done_ = true;
    choice_ = choice;
    // ReleaseCapture brings WM_CAPTURECHANGED back here, which the done_ check turns into a no-op.
    if (m_hWnd && ::GetCapture() == m_hWnd) ReleaseCapture();
    if (loop_) loop_->exit();
}

}  // namespace

HMENU trackedMenu() {
    return tracking;
}

namespace {
// An empty function means no redirect. TrackPopupMenu consults it only after both handles check
// out.
MenuTrackRedirect trackRedirect;
}  // namespace

void setMenuTrackRedirect(MenuTrackRedirect redirect) {
    trackRedirect = std::move(redirect);
}

}  // namespace platform::gui

using namespace platform::gui;

// The flags, the reserved argument and the rectangle are ignored. The answer is the chosen item's
// id, or 0 on dismissal, on a bad handle, on an owner being destroyed, or when the menu is
// redirected.
BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, int, HWND owner, const RECT*) {
    const auto object = menuObject(menu);
    if (!object) return 0;
    const auto ownerObject = windowObject(owner);
    if (!ownerObject || beingDestroyed(*ownerObject)) return 0;
    if (trackRedirect) {
        trackRedirect(menu);
        return 0;
    }
    MenuPopup popup(menu, object->items, owner);
    // Both the tracked menu and the stack of shown popups are pushed before the loop and restored
    // after it. A TrackPopupMenu called from a handler during the loop therefore nests cleanly.
    const HMENU outer = std::exchange(tracking, menu);
    shownPopups.push_back(&popup);
    const std::optional<UINT_PTR> choice = popup.run(POINT{x, y});
    shownPopups.pop_back();
    tracking = outer;
    return choice ? static_cast<BOOL>(*choice) : 0;
}

BOOL EndMenu() {
    // Every shown popup is dismissed, the outer ones too. The answer is TRUE when there was any
    // popup to dismiss.
    for (MenuPopup* popup : shownPopups) popup->dismiss();
    return shownPopups.empty() ? FALSE : TRUE;
}
