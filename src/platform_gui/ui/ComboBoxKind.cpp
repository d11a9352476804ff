// Combo boxes over a QComboBox, which keeps the items, the current index and
// the keys of a closed combo; the face is our WM_PAINT, the drop list our
// own list box and the field of a CBS_DROPDOWN our own edit.
#include <QComboBox>
#include <QKeyEvent>

#include "CComboBox.h"
#include "ControlKinds.h"
#include "Controls.h"
#include "HostWidget.h"
#include "SystemMetrics.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// Three pixels per side: two 1-pixel sunken borders drawn by paint plus the 1-pixel margin it
// deflates the field by. The window is therefore the field height plus 6.
constexpr int kFaceFrame = 3;  // the sunken edge and the field's margin, each side of the field
// The drop list's border is one pixel per side, 2 in all. placeList adds it to the list's height
// so the rows keep their full room.
constexpr int kListFrame = 2;  // the drop list's WS_BORDER

// Builds the QString from the CString's UTF-16 units and explicit length. Text with embedded nulls
// survives, and no terminator is needed.
QString toQt(const CString& text) {
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

CString fromQt(const QString& text) {
    // Qt's UTF-16 units are reinterpreted as char16_t, so the text is not converted in either
    // direction.
    return CString(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

// The QComboBox: it paints nothing (the window's picture shows the face) and
// takes no input (the window's messages drive it); its drop-down is ours.
class ComboWidget final : public QComboBox {
public:
    // The widget only keeps the items, the current index and Qt's key logic. It ignores mouse and
    // focus, so every input reaches the window and goes through the combo's messages.
    explicit ComboWidget(QWidget* parent) : QComboBox(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // Qt's handling of a key on the closed combo box; true when it asked to
    // drop down.
    bool key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // The flag is cleared before the key runs so that only a request made by this key counts.
        dropAsked_ = false;
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // Qt's own key handling moves the current index. A key that would open the popup calls
        // showPopup, which only sets the flag.
        keyPressEvent(&event);
        // Returns the flag and resets it in one step, leaving it false for the next call.
        return std::exchange(dropAsked_, false);
    }
    // Replaces Qt's popup with a flag. The caller then opens the combo's own drop list through
    // drop().
    void showPopup() override { dropAsked_ = true; }

protected:
    // Empty because the face is drawn by ComboControl::paint in WM_PAINT.
    void paintEvent(QPaintEvent*) override {}

private:
    bool dropAsked_ = false;
};

// The keys of a closed drop-down list as Win32 has them, in Qt's terms.
std::optional<Qt::Key> qtKey(UINT vk) {
    // Left and Right move the selection like Up and Down, as on a closed Win32 drop-down list.
    // Keys that are not mapped give nullopt, and key() then leaves them unhandled.
    switch (vk) {
        case VK_UP:
        case VK_LEFT:
            return Qt::Key_Up;
        case VK_DOWN:
        case VK_RIGHT:
            return Qt::Key_Down;
        case VK_HOME:
            return Qt::Key_Home;
        case VK_END:
            return Qt::Key_End;
        case VK_F4:
            return Qt::Key_F4;
        default:
            return std::nullopt;
    }
}

class ComboControl final : public NativeControl {
public:
    explicit ComboControl(WindowObject& owner);
    // QPointer reads null once the widget is deleted elsewhere, so this never deletes it twice.
    ~ComboControl() override { delete widget.data(); }

    // Called with the new client area. The widget stays under its sibling widgets, and the edit is
    // laid out again for the new size.
    void place(const QRect& client) override {
        if (!widget) return;
        widget->setGeometry(client);
        widget->lower();
        placeEdit();
    }

    WindowObject& window;
    QPointer<ComboWidget> widget;
    HWND list = nullptr;
    HWND edit = nullptr;
    // The edit's text is being set by the combo, not typed.
    bool settingText = false;
    bool dropped = false;
    // The height the window was created with. It bounds how tall the open list may grow.
    int droppedHeight;
    // Height of the selection field without the frame; CB_SETITEMHEIGHT with index -1 changes it.
    // itemHeight is the one row height shared by every list item.
    int fieldHeight;
    int itemHeight;

    // The index is intptr_t, so a wParam of (WPARAM)-1 reads as -1 and is rejected instead of
    // becoming a huge positive index.
    bool valid(intptr_t index) const { return widget && index >= 0 && index < widget->count(); }
    // The handles can outlive their windows, for example when children are destroyed with the
    // combo. Every use goes through these checks and gets null for a dead handle.
    HWND liveList() const { return IsWindow(list) ? list : nullptr; }
    HWND liveEdit() const { return IsWindow(edit) ? edit : nullptr; }
    void makeEdit();
    void placeEdit();
    void setEditText(const QString& text);
    void showItemInEdit(int index);
    void onEditChange();
    std::optional<LRESULT> editKey(UINT vk);
    void notify(WORD code);
    int measure(int item, int preset);
    void fitHeight();
    int insertAt(const CString& text) const;
    LRESULT add(LPARAM text);
    HWND ensureList();
    void placeList(HWND dropList);
    void drop();
    void close(std::optional<int> choice);
    std::optional<LRESULT> key(UINT vk);
    void paint(HDC given);
    void drawButton(CDC& dc, const CRect& r);
    LRESULT drawListItem(WPARAM wParam, LPARAM lParam);
};

ComboControl* comboOf(const WindowObject& window) {
    // Returns null for any window that is not a combo box, so callers can check the kind and cast
    // in one step.
    return window.windowClass.kind == WindowKind::ComboBox ? static_cast<ComboControl*>(window.native.get())
                                                           : nullptr;
}

// The window is made as high as the field and its frame: the height it was
// asked for is the dropped height.
ComboControl::ComboControl(WindowObject& owner)
    : window(owner),
      widget(new ComboWidget(owner.widget.data())),
      droppedHeight(owner.height()),
      fieldHeight(fontHeight(nullptr) + 2),
      itemHeight(fontHeight(nullptr)) {
    // The requested height is kept in droppedHeight and the window is shrunk to the field. With a
    // 16-pixel font: field 18, window 18 + 6 = 24.
    window.rect.bottom = window.rect.top + fieldHeight + 2 * kFaceFrame;
    window.client = RECT{0, 0, window.width(), window.height()};
    widget->lower();
    widget->show();
    // The widget is the connection's context, so the lambda goes away with the widget and never
    // runs on a dead ComboControl.
    QObject::connect(widget, &QComboBox::currentIndexChanged, widget, [this](int index) {
        // Typing clears the selection but keeps what was typed.
        if (index >= 0) showItemInEdit(index);
        InvalidateRect(window.handle, nullptr, TRUE);
    });
}

// The field of a CBS_DROPDOWN: an edit with id 1001 over the face between
// the frame and the button, asking the combo for its colours.
void ComboControl::makeEdit() {
    // The parent's WM_COMMAND handling recognises the edit by its handle, not by this id.
    constexpr int kEditId = 1001;
    edit = CreateWindowExW(0, WC_EDIT, u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 0, 0, window.handle,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)), nullptr, nullptr);
    // The edit is created after WM_SETFONT may already have been seen, so the combo's current font
    // and disabled state are copied onto it here.
    if (window.font) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(window.font), FALSE);
    if (window.style & WS_DISABLED) EnableWindow(edit, FALSE);
    placeEdit();
}

void ComboControl::placeEdit() {
    const HWND field = liveEdit();
    if (!field) return;
    // The field spans from the frame to the button. For example, a client 120 wide with a 17-pixel
    // scroll width gives 120 - 6 - 17 = 97. std::max keeps tiny combos from getting a negative
    // size.
    const int width = window.clientArea().width() - 2 * kFaceFrame - GetSystemMetrics(SM_CXVSCROLL);
    const int height = window.clientArea().height() - 2 * kFaceFrame;
    SetWindowPos(field, nullptr, kFaceFrame, kFaceFrame, std::max(0, width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void ComboControl::setEditText(const QString& text) {
    const HWND field = liveEdit();
    if (!field) return;
    // settingText is raised, and the old value later restored, so the EN_CHANGE this causes
    // reaches onEditChange while it is still set and is ignored. Nested calls keep the outer
    // caller's value.
    const bool before = std::exchange(settingText, true);
    // Copied into a std::u16string to get a null-terminated buffer whose length matches what
    // EM_SETSEL is given.
    const std::u16string copy(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    SetWindowTextW(field, copy.c_str());
    // The combo's own text leaves the caret after it, where typing goes on.
    SendMessageW(field, EM_SETSEL, static_cast<WPARAM>(copy.size()), static_cast<LPARAM>(copy.size()));
    settingText = before;
}

void ComboControl::showItemInEdit(int index) {
    // An index that is out of range, including -1, empties the edit. During typing (settingText)
    // the edit is left alone.
    if (!settingText && widget) setEditText(valid(index) ? widget->itemText(index) : QString());
}

// Typed text selects nothing while the combo is closed; dropped, the list
// marks the first item that begins with it (A-Z folded).
void ComboControl::onEditChange() {
    // Text the combo itself is setting is not treated as typing and sends no CBN_EDITCHANGE.
    if (settingText || !widget) return;
    // One extra unit for the terminator that GetWindowTextW writes. The returned length, not the
    // buffer size, bounds the QString.
    std::vector<char16_t> buffer(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1);
    const int length = GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
    const QString text = QString::fromUtf16(buffer.data(), length);
    int match = -1;
    if (dropped && !text.isEmpty()) {
        // Only the first match counts. For example, typing "b" over "Apple", "banana", "Berry"
        // matches index 1.
        for (int i = 0; i < widget->count() && match < 0; ++i)
            if (widget->itemText(i).startsWith(text, Qt::CaseInsensitive)) match = i;
    }
    // Held so the currentIndexChanged handler does not overwrite the typed text with the matched
    // item's text. A match of -1 clears the selection.
    settingText = true;
    widget->setCurrentIndex(match);
    settingText = false;
    // LB_SETCURSEL with (WPARAM)-1 removes the list's highlight when nothing matched.
    if (const HWND dropList = liveList(); dropList && dropped)
        SendMessageW(dropList, LB_SETCURSEL, static_cast<WPARAM>(match), 0);
    notify(CBN_EDITCHANGE);
}

// Keys of the edit that belong to the combo: those of an open list, and
// Up, Down and F4 of a closed one; the edit keeps the others.
std::optional<LRESULT> ComboControl::editKey(UINT vk) {
    // While the list is open, key() decides every key. Keys it does not handle come back as
    // nullopt and reach the edit.
    if (dropped) return key(vk);
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_F4) return key(vk);
    return std::nullopt;
}

void ComboControl::notify(WORD code) {
    // Sends nothing while the combo is being destroyed or when it has no parent. The code goes in
    // the high word of wParam and the control id in the low word, as WM_COMMAND expects.
    if (beingDestroyed(window) || !window.isChild()) return;
    SendMessageW(window.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(window.id), code),
                 reinterpret_cast<LPARAM>(window.handle));
}

// Asks the parent for a row height through WM_MEASUREITEM. Item -1 stands for the selection field.
// A parent that leaves 0 or does not answer keeps the preset.
int ComboControl::measure(int item, int preset) {
    if (!window.isChild()) return preset;
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_COMBOBOX;
    measure.CtlID = window.id;
    measure.itemID = static_cast<UINT>(item);
    measure.itemHeight = static_cast<UINT>(preset);
    SendMessageW(window.parent, WM_MEASUREITEM, window.id, reinterpret_cast<LPARAM>(&measure));
    return measure.itemHeight > 0 ? static_cast<int>(measure.itemHeight) : preset;
}

void ComboControl::fitHeight() {
    // Only the height changes: field plus 6 frame pixels. Position and width stay as they are.
    SetWindowPos(window.handle, nullptr, 0, 0, window.width(), fieldHeight + 2 * kFaceFrame,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Where a new item goes: at the end, or with CBS_SORT after the items that
// do not sort after it (A-Z folded).
int ComboControl::insertAt(const CString& text) const {
    int at = 0;
    // Without CBS_SORT the item is appended at the end.
    if (!(window.style & CBS_SORT)) return widget->count();
    while (at < widget->count() && fromQt(widget->itemText(at)).CompareNoCase(text) <= 0) ++at;
    return at;
}

LRESULT ComboControl::add(LPARAM text) {
    // A null text pointer adds nothing and returns CB_ERR.
    if (!text || !widget) return CB_ERR;
    const CString label(reinterpret_cast<const char16_t*>(text));
    const int at = insertAt(label);
    const int current = widget->currentIndex();
    // Qt selects the first item added; a combo box selects nothing by
    // itself, and its edit keeps its text.
    const bool before = std::exchange(settingText, true);
    widget->insertItem(at, toQt(label));
    // Restores "no selection" only when there was none before. An existing selection is left to
    // Qt, which keeps pointing at the same item as rows shift.
    if (current < 0) widget->setCurrentIndex(-1);
    settingText = before;
    // A list that already exists gets the item at the same position so it stays parallel to the
    // widget's items. A list made later copies all items in ensureList.
    if (const HWND dropList = liveList()) SendMessageW(dropList, LB_INSERTSTRING, static_cast<WPARAM>(at), text);
    return at;
}

HWND ComboControl::ensureList() {
    // The list is created once. If its handle has died, this returns null and the combo no longer
    // drops.
    if (list) return liveList();
    if (beingDestroyed(window) || !widget) return nullptr;
    // Owner-drawn combos get an owner-drawn list that still keeps its strings, so LB_GETTEXT keeps
    // working.
    const DWORD style = WS_BORDER | ((window.style & CBS_OWNERDRAWFIXED) ? LBS_OWNERDRAWFIXED | LBS_HASSTRINGS : 0);
    // Not a child and without WS_POPUP: owned by the combo's top-level
    // window, yet GetParent answers null, as for the system's drop list.
    list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WC_LISTBOX, u"", style, 0, 0, window.width(), 0,
                           window.handle, nullptr, nullptr, nullptr);
    if (!list) return nullptr;
    // Registers the combo as the list's owner; drawListItem then receives the list's WM_DRAWITEM.
    setDropOwner(list, window.handle);
    SendMessageW(list, LB_SETITEMHEIGHT, 0, itemHeight);
    if (window.font) SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(window.font), FALSE);
    // The widget is checked on every pass because LB_ADDSTRING may run code that deletes it.
    for (int i = 0; widget && i < widget->count(); ++i) {
        const CString text = fromQt(widget->itemText(i));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    }
    return liveList();
}

void ComboControl::placeList(HWND dropList) {
    RECT face;
    GetWindowRect(window.handle, &face);
    // An empty combo still gets one row.
    const int rows = std::max(1, widget->count());
    // The list may use what the created height leaves below the field, but never less than one
    // row. For example, dropped 200 and window 24 give 200 - 24 - 2 = 174.
    const int room = std::max(itemHeight, droppedHeight - window.height() - kListFrame);
    // Fits all rows when there is room. With 20 rows of 16 the height is min(320, 174) + 2 = 176.
    const int height = std::min(rows * itemHeight, room) + kListFrame;
    int y = face.bottom;
    // Opens upwards only when the list would pass the screen's bottom and fits above the face.
    if (y + height > GetSystemMetrics(SM_CYSCREEN) && face.top - height >= 0) y = face.top - height;
    SetWindowPos(dropList, nullptr, face.left, y, face.right - face.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ComboControl::drop() {
    if (dropped || beingDestroyed(window) || !widget) return;
    // The parent hears CBN_DROPDOWN before the list exists. It may fill items, open the list
    // itself or destroy the combo, so everything is checked again below.
    notify(CBN_DROPDOWN);
    const HWND dropList = ensureList();
    if (!dropList || dropped || beingDestroyed(window) || !widget) return;
    // Placed first: the selection scrolls into the list's dropped height,
    // not into the height it had before.
    placeList(dropList);
    SendMessageW(dropList, LB_SETCURSEL, static_cast<WPARAM>(widget->currentIndex()), 0);
    // The list erases before it shows, so its owner sees it first through
    // WM_CTLCOLORLISTBOX and may subclass it before any item is drawn.
    const HDC dc = GetDC(dropList);
    SendMessageW(dropList, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(dropList, dc);
    // The owner's WM_CTLCOLORLISTBOX handler may have destroyed the list or the combo.
    if (!IsWindow(dropList) || beingDestroyed(window)) return;
    dropped = true;
    SetWindowPos(dropList, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    UpdateWindow(dropList);
    // While capture is held, mouse input goes to the list. dropped is checked again because
    // showing and painting may already have closed it.
    if (dropped && IsWindow(dropList)) SetCapture(dropList);
    // Repaints the face so the button shows as pressed.
    InvalidateRect(window.handle, nullptr, TRUE);
}

void ComboControl::close(std::optional<int> choice) {
    if (!dropped) return;
    // Cleared first so that re-entrant calls from releasing capture, hiding or the notifications
    // return at once.
    dropped = false;
    const HWND dropList = liveList();
    if (dropList && GetCapture() == dropList) ReleaseCapture();
    if (dropList) ShowWindow(dropList, SW_HIDE);
    if (beingDestroyed(window)) return;
    InvalidateRect(window.handle, nullptr, TRUE);
    // A choice becomes the selection and the edit's text before the parent hears CBN_SELENDOK.
    // Then CBN_CLOSEUP follows, and CBN_SELCHANGE comes last. Escape passes no choice and sends
    // only CBN_CLOSEUP.
    if (choice && widget) {
        widget->setCurrentIndex(*choice);
        showItemInEdit(*choice);
        notify(CBN_SELENDOK);
    }
    notify(CBN_CLOSEUP);
    if (choice) notify(CBN_SELCHANGE);
}

std::optional<LRESULT> ComboControl::key(UINT vk) {
    // GetKeyState is negative while the key is down, so Alt+Up and Alt+Down close an open list.
    const bool alt = GetKeyState(VK_MENU) < 0;
    if (dropped) {
        const HWND dropList = liveList();
        const auto at = dropList ? static_cast<int>(SendMessageW(dropList, LB_GETCURSEL, 0, 0)) : -1;
        std::optional<int> chosen;
        if (at >= 0) chosen = at;
        switch (vk) {
            case VK_ESCAPE:
                close(std::nullopt);
                return 0;
            case VK_RETURN:
            case VK_F4:
                close(chosen);
                return 0;
            case VK_UP:
            case VK_DOWN:
                if (alt) {
                    close(chosen);
                } else if (dropList) {
                    // Moves one row and stays in range. With no list selection (-1), Down gives 0
                    // and Up gives -2, which is clamped to 0. An empty list clamps to 0 as well.
                    const int next = std::clamp(at + (vk == VK_UP ? -1 : 1), 0, std::max(0, widget->count() - 1));
                    SendMessageW(dropList, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
                }
                return 0;
            default:
                // Other keys are left to the window's default handling.
                return std::nullopt;
        }
    }
    const std::optional<Qt::Key> key = qtKey(vk);
    if (!key || !widget) return std::nullopt;
    const int before = widget->currentIndex();
    // Qt moves the current index. Each change sends CBN_SELCHANGE at once, and F4 or Alt+Down asks
    // for the list to drop.
    const bool dropAsked = widget->key(*key, alt ? Qt::AltModifier : Qt::NoModifier);
    // The widget is checked again because the index change runs the currentIndexChanged handler.
    if (widget && widget->currentIndex() != before) notify(CBN_SELCHANGE);
    if (dropAsked) drop();
    return 0;
}

void ComboControl::drawButton(CDC& dc, const CRect& r) {
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    // A pressed button is one flat shadow line. A raised one is two nested 3D edges.
    if (dropped) {
        dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    } else {
        dc.Draw3dRect(&r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        CRect inner(r);
        inner.DeflateRect(1, 1);
        dc.Draw3dRect(&inner, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    }
    // The arrow: four rows narrowing to a point.
    const COLORREF arrow = GetSysColor((window.style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    const int shift = dropped ? 1 : 0;
    const int x = (r.left + r.right) / 2 - 3 + shift, y = (r.top + r.bottom) / 2 - 2 + shift;
    // The rows are 7, 5, 3 and 1 pixels wide, each starting one pixel further right, so they form
    // a centred downward triangle. A pressed button moves the arrow one pixel down and right.
    for (int row = 0; row < 4; ++row) dc.FillSolidRect(x + row, y + row, 7 - 2 * row, 1, arrow);
}

void ComboControl::paint(HDC given) {
    PAINTSTRUCT ps;
    CDC dc;
    // WM_PAINT's wParam may carry a device context to draw into. BeginPaint and EndPaint run only
    // without one.
    dc.Attach(given ? given : BeginPaint(window.handle, &ps));
    CRect r(0, 0, window.clientArea().width(), window.clientArea().height());
    dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    r.DeflateRect(1, 1);
    dc.Draw3dRect(&r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    r.DeflateRect(1, 1);
    // The button is as wide as a vertical scroll bar and sits at the right edge inside the two
    // borders.
    const CRect button(r.right - GetSystemMetrics(SM_CXVSCROLL), r.top, r.right, r.bottom);
    drawButton(dc, button);
    CRect field(r.left, r.top, button.left, r.bottom);
    const bool disabled = (window.style & WS_DISABLED) != 0;
    dc.FillSolidRect(&field, GetSysColor(disabled ? COLOR_BTNFACE : COLOR_WINDOW));
    field.DeflateRect(1, 1);
    const int selection = widget ? widget->currentIndex() : -1;
    // The focus highlight is not drawn while the list is open.
    const bool focused = GetFocus() == window.handle && !dropped;
    if (window.style & CBS_OWNERDRAWFIXED) {
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = window.id;
        // With no selection, -1 becomes the largest UINT, which is Win32's id for an empty
        // owner-drawn field.
        item.itemID = static_cast<UINT>(selection);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = ODS_COMBOBOXEDIT | (focused ? ODS_SELECTED | ODS_FOCUS : 0) | (disabled ? ODS_DISABLED : 0);
        item.hwndItem = window.handle;
        item.hDC = dc;
        item.rcItem = field;
        const HWND dropList = liveList();
        // Item data is available only from a list that has been created; otherwise it is 0.
        item.itemData = dropList && selection >= 0
                            ? static_cast<uintptr_t>(SendMessageW(dropList, LB_GETITEMDATA, selection, 0))
                            : 0;
        if (window.isChild()) SendMessageW(window.parent, WM_DRAWITEM, window.id, reinterpret_cast<LPARAM>(&item));
    } else if (selection >= 0 && !liveEdit()) {
        if (focused) dc.FillSolidRect(&field, GetSysColor(COLOR_HIGHLIGHT));
        // Falls back to the stock GUI font when the window has none. The previous font is selected
        // back in afterwards.
        const HGDIOBJ font = window.font ? static_cast<HGDIOBJ>(window.font) : GetStockObject(DEFAULT_GUI_FONT);
        const HGDIOBJ previous = SelectObject(dc, font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(disabled ? COLOR_GRAYTEXT : focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        CRect text(field.left + 2, field.top, field.right, field.bottom);
        dc.DrawText(fromQt(widget->itemText(selection)), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, previous);
    }
    if (!given) EndPaint(window.handle, &ps);
    dc.Detach();
}

// An item of the drop list: its own CWnd draws it when it has one that
// does, else the combo's parent, as an item of the combo.
LRESULT ComboControl::drawListItem(WPARAM wParam, LPARAM lParam) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    // Only the combo's own drop list is handled here; anything else returns FALSE.
    if (!item || item->CtlType != ODT_LISTBOX || !list || item->hwndItem != list) return FALSE;
    LRESULT result = 0;
    // The list's own CWnd, if one is attached, is offered the item first by reflection.
    if (CWnd* object = CWnd::FromHandlePermanent(list);
        object && CWndAccess::childNotify(*object, WM_DRAWITEM, wParam, lParam, &result)) {
        return TRUE;
    }
    // Returns TRUE even when nothing could be forwarded, so the message counts as handled.
    if (beingDestroyed(window) || !window.isChild()) return TRUE;
    // The copy is retyped as a combo item, so the parent's WM_DRAWITEM handler sees the combo's id
    // and handle.
    DRAWITEMSTRUCT forwarded = *item;
    forwarded.CtlType = ODT_COMBOBOX;
    forwarded.CtlID = window.id;
    forwarded.hwndItem = window.handle;
    SendMessageW(window.parent, WM_DRAWITEM, window.id, reinterpret_cast<LPARAM>(&forwarded));
    return TRUE;
}

LRESULT copyText(const QString& text, LPARAM buffer, size_t room) {
    auto* out = reinterpret_cast<char16_t*>(buffer);
    if (!out || room == 0) return 0;
    // Truncates to room - 1 units and always writes the terminator. For example, room 4 and
    // "hello" copy "hel" and return 3. Room 0 writes nothing.
    const size_t n = std::min(room - 1, static_cast<size_t>(text.size()));
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), n, out);
    out[n] = u'\0';
    return static_cast<LRESULT>(n);
}

std::optional<LRESULT> comboMessage(ComboControl& combo, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto index = static_cast<intptr_t>(wParam);
    switch (message) {
        case CB_ADDSTRING:
            return combo.add(lParam);
        case CB_RESETCONTENT:
            // Clears the items, the edit's text and the list together, so all three stay in step.
            if (combo.widget) combo.widget->clear();
            combo.setEditText(QString());
            if (const HWND dropList = combo.liveList()) SendMessageW(dropList, LB_RESETCONTENT, 0, 0);
            return CB_OKAY;
        case CB_GETCOUNT:
            return combo.widget ? combo.widget->count() : 0;
        case CB_GETCURSEL:
            return combo.widget ? combo.widget->currentIndex() : CB_ERR;
        case CB_SETCURSEL:
            // An index out of range clears the selection, as in Win32.
            if (combo.widget) combo.widget->setCurrentIndex(combo.valid(index) ? static_cast<int>(index) : -1);
            // Receives the original index, so an index that is out of range empties the edit.
            combo.showItemInEdit(static_cast<int>(index));
            if (const HWND dropList = combo.liveList(); dropList && combo.dropped) {
                SendMessageW(dropList, LB_SETCURSEL, combo.valid(index) ? wParam : static_cast<WPARAM>(-1), 0);
            }
            return combo.valid(index) ? index : CB_ERR;
        case CB_GETLBTEXT: {
            if (!combo.valid(index) || !lParam) return CB_ERR;
            const QString text = combo.widget->itemText(static_cast<int>(index));
            // Room is the item length plus one. The caller's buffer must hold that much, as
            // CB_GETLBTEXTLEN + 1 tells it.
            return copyText(text, lParam, static_cast<size_t>(text.size()) + 1);
        }
        case CB_GETLBTEXTLEN:
            return combo.valid(index) ? combo.widget->itemText(static_cast<int>(index)).size() : CB_ERR;
        case CB_SETITEMHEIGHT:
            // Heights from 1 to 255 are accepted. Index -1 sets the field height and resizes the
            // window; any other index sets the single height shared by all items.
            if (lParam <= 0 || lParam > 255 || index < -1) return CB_ERR;
            if (index == -1) {
                combo.fieldHeight = static_cast<int>(lParam);
                combo.fitHeight();
            } else {
                combo.itemHeight = static_cast<int>(lParam);
                if (const HWND dropList = combo.liveList()) SendMessageW(dropList, LB_SETITEMHEIGHT, 0, lParam);
            }
            return CB_OKAY;
        case CB_SHOWDROPDOWN:
            if (wParam) {
                combo.drop();
            } else {
                combo.close(std::nullopt);
            }
            // Returns TRUE whether or not the list actually opened or closed.
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return combo.dropped ? TRUE : FALSE;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::unique_ptr<NativeControl> comboBoxControl(WindowObject& window) {
    return std::make_unique<ComboControl>(window);
}

void dropListClosed(HWND combo, std::optional<int> choice) {
    // Called with the combo's handle when its drop list ends. A handle that is not a live combo is
    // ignored.
    const auto object = windowObject(combo);
    if (ComboControl* control = object ? comboOf(*object) : nullptr) control->close(choice);
}

std::optional<LRESULT> comboEditProc(WindowObject& edit, UINT message, WPARAM wParam) {
    // Only key presses and WM_GETDLGCODE are handled here. Everything else gets nullopt and goes
    // to the edit's normal handling.
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN && message != WM_GETDLGCODE) return std::nullopt;
    const auto object = edit.isChild() ? windowObject(edit.parent) : nullptr;
    ComboControl* combo = object ? comboOf(*object) : nullptr;
    // Acts only for the edit this combo created. Other edits inside a combo keep their own
    // behaviour.
    if (!combo || combo->edit != edit.handle) return std::nullopt;
    if (message != WM_GETDLGCODE) return combo->editKey(static_cast<UINT>(wParam));
    const bool listKey = wParam == VK_RETURN || wParam == VK_ESCAPE;
    // Return and Escape go to the open list and not to the dialog; otherwise the edit's default
    // code stands.
    return combo->dropped && listKey ? std::optional<LRESULT>(DLGC_WANTMESSAGE) : std::nullopt;
}

std::optional<LRESULT> comboBoxProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboControl* combo = comboOf(window);
    if (!combo) return std::nullopt;
    // The CB_ messages are answered first. Everything else goes through the switch below.
    if (const auto answer = comboMessage(*combo, message, wParam, lParam)) return answer;
    switch (message) {
        case WM_CREATE:
            // Owner-drawn combos ask their parent for the field height and then the item height,
            // and the window is resized to the new field.
            if (window.style & CBS_OWNERDRAWFIXED) {
                combo->fieldHeight = combo->measure(-1, combo->fieldHeight);
                combo->itemHeight = combo->measure(0, combo->itemHeight);
                combo->fitHeight();
            }
            // CBS_DROPDOWNLIST covers both type bits, so only CBS_DROPDOWN, not CBS_SIMPLE or
            // CBS_DROPDOWNLIST, gets the edit.
            if ((window.style & CBS_DROPDOWNLIST) == CBS_DROPDOWN) combo->makeEdit();
            return 0;
        case WM_DESTROY:
            combo->close(std::nullopt);
            if (const HWND dropList = combo->liveList()) DestroyWindow(dropList);
            // Returns nullopt so the default handling of WM_DESTROY still runs after the list is
            // closed and destroyed.
            return std::nullopt;
        case WM_PAINT:
            combo->paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_DRAWITEM:
            return combo->drawListItem(wParam, lParam);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Takes focus unless the combo or its edit already has it, so a click in the field
            // keeps the caret in the edit.
            if (GetFocus() != window.handle && GetFocus() != combo->liveEdit()) SetFocus(window.handle);
            combo->drop();
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            return combo->key(static_cast<UINT>(wParam));
        case WM_GETDLGCODE: {
            // Return and Escape belong to an open list, not to the dialog.
            const bool listKey = wParam == VK_RETURN || wParam == VK_ESCAPE;
            return combo->dropped && listKey ? DLGC_WANTMESSAGE : 0;
        }
        case WM_MOUSEWHEEL:
            if (!combo->dropped || !combo->liveList()) return std::nullopt;
            // While open, the wheel scrolls the list and the list's answer is returned.
            return SendMessageW(combo->list, message, wParam, lParam);
        case WM_KILLFOCUS:
        case WM_ENABLE:
            // Losing focus, or being disabled, closes the list without a choice. The edit follows
            // the new enabled state.
            if (message == WM_KILLFOCUS || !wParam) combo->close(std::nullopt);
            if (const HWND field = combo->liveEdit(); field && message == WM_ENABLE) EnableWindow(field, wParam != 0);
            InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_SETFOCUS:
            // The edit takes the caret.
            if (const HWND field = combo->liveEdit()) SetFocus(field);
            InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_SETFONT:
            if (const HWND dropList = combo->liveList()) SendMessageW(dropList, message, wParam, lParam);
            if (const HWND field = combo->liveEdit()) SendMessageW(field, message, wParam, lParam);
            // The font is passed on to the list and the edit, and the default handling then stores
            // it for the combo.
            return std::nullopt;
        case WM_COMMAND:
            // Only notifications from the combo's own edit are consumed. Others go on as usual.
            if (reinterpret_cast<HWND>(lParam) != combo->edit || !combo->edit) return std::nullopt;
            if (HIWORD(wParam) == EN_CHANGE) combo->onEditChange();
            if (HIWORD(wParam) == EN_KILLFOCUS) {
                combo->close(std::nullopt);
                InvalidateRect(window.handle, nullptr, TRUE);
            }
            return 0;
        case WM_SETTEXT:
            // Without an edit, WM_SETTEXT falls through to the default handling.
            if (!combo->liveEdit()) return std::nullopt;
            combo->setEditText(lParam ? QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam)) : QString());
            return TRUE;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            // With an edit, the text is the edit's; otherwise it is the selected item, or empty
            // with no selection. For WM_GETTEXT, wParam gives the buffer room in UTF-16 units.
            if (const HWND field = combo->liveEdit()) return SendMessageW(field, message, wParam, lParam);
            const QString text =
                combo->widget && combo->widget->currentIndex() >= 0 ? combo->widget->currentText() : QString();
            return message == WM_GETTEXT ? copyText(text, lParam, wParam) : text.size();
        }
        default:
            return std::nullopt;
    }
}

}  // namespace platform::gui
