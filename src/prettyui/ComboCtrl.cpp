/*
 * Draws an owner-drawn combo box and the drop list it subclasses. The combo paints its whole face
 * itself into a memory DC: a copy of the background, the button image for the current state, a
 * white field, a hand-drawn frame and the window text. The first WM_CTLCOLORLISTBOX hands over the
 * drop list's handle; the list is then subclassed, hides its native scroll bars and passes
 * presses, moves and the wheel to its own bar window along its right edge. On each drop-down the
 * combo writes every row's colour into the row's item data and may widen itself to fit the widest
 * text. The list then sizes itself once, after the first row it draws, through a posted message.
 * Hover and press flags, cleared by WM_MOUSELEAVE and CBN_CLOSEUP, choose which button image is
 * drawn.
 */
#include "prettyui/ComboCtrl.h"

#include <algorithm>

#include "platform_gui/gdi/Fonts.h"
#include "platform_gui/ui/ListControls.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/BorrowedDC.h"
#include "prettyui/DisabledLook.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/MemDC.h"
#include "prettyui/ScrollBarParts.h"
#include "prettyui/TransparentBitmap.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

// Zero when the size cannot be read.
using ScrollBars::BitmapSize;

// The button's four images. LoadButtonImages loads them, and CurrentButtonImage picks one by
// state.
constexpr UINT IDB_SELECTOR_BTN = 4061;
constexpr UINT IDB_SELECTOR_BTN_DISABLED = 4063;
constexpr UINT IDB_SELECTOR_BTN_PUSHED = 4064;
constexpr UINT IDB_SELECTOR_BTN_HOVER = 4065;

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kDisabledBackground = 0xC8C8C8;
// A selected row's fill depends on the row's own colour: one fill for white rows, the other for
// all coloured rows (see LookOf).
constexpr COLORREF kSelectedOnWhite = 0xEB5F29;
constexpr COLORREF kSelectedOnColour = 0x6A240A;
// The selection field's height. It is set with index -1 in PreSubclassWindow, while
// kListItemHeight goes to the list rows.
constexpr int kFieldHeight = 13;
// The drop list's rows: the medium font's cell is that of its Latin face, and
// the Chinese and Japanese glyphs that fall back to another face reach two
// pixels above it; rows of the cell's height would overlap.
constexpr int kListItemHeight = 15;
// Every drop-list row's text starts this many pixels in from the row's left edge.
constexpr int kItemTextIndent = 15;
// What the fitted width adds to the widest text besides the button.
constexpr int kFitMargin = 15;

// How far down the text centred in `textRect` moves so that its ink lies in
// `field`: 0 where it already does, so that the Latin texts keep their place;
// else the ink is centred in the field. The medium font is selected in `dc`.
int InkShift(CDC& dc, const CString& text, const CRect& textRect, const CRect& field) {
    CFont* font = CLangDictionary::Instance().GetMediumFont();
    if (!font || text.IsEmpty()) return 0;
    LOGFONTW logFont{};
    font->GetLogFont(&logFont);
    const auto [inkTop, inkBottom] = platform::gui::inkRows(logFont, text);
    TEXTMETRICW metrics{};
    dc.GetTextMetrics(&metrics);
    const int cellTop = textRect.top + (textRect.Height() - metrics.tmHeight) / 2;
    const int top = cellTop + inkTop, bottom = cellTop + inkBottom;
    // The ink rows are inclusive, while field.bottom is exclusive. The shift is therefore 0 only
    // when the last ink row lies above the field's bottom edge.
    if (top >= field.top && bottom < field.bottom) return 0;
    // Example: cellTop 2 with ink rows 0..9 gives top 2 and bottom 11. Against a field 3..15
    // (height 12), top is below 3, so the shift is 3 + (12 - 10) / 2 - 2 = 2. The ink moves to
    // rows 4..13.
    return field.top + (field.Height() - (bottom - top + 1)) / 2 - top;
}

void DrawLine(CDC& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

}  // namespace

// ---------------------------------------------------------------- drop list

CComboDropList::~CComboDropList() {
    // The bar is owned by the list and goes with it, before the member.
    DestroyWindow();
}

// The native bars are hidden and the flat bars disabled, so only m_Bar shows the scroll position.
// m_bSubclassed is set last and gates SizeAtFirstItem.
void CComboDropList::PreSubclassWindow() {
    CListBox::PreSubclassWindow();
    ShowScrollBar(SB_BOTH, FALSE);
    InitializeFlatSB(m_hWnd);
    FlatSB_EnableScrollBar(m_hWnd, SB_BOTH, ESB_DISABLE_BOTH);
    // The list has no parent, so the bar is a top-level window it owns,
    // placed in screen coordinates; it shows only once the list scrolls.
    m_Bar.Create(this, false);
    m_Bar.SetHasHorizontalBar(false);
    m_Bar.ShowWindow(SW_HIDE);
    m_bSubclassed = true;
}

void CComboDropList::ShowDropBar(bool show) {
    if (!show) {
        m_rcBar.SetRectEmpty();
        m_bBarShown = false;
        m_Bar.ShowWindow(SW_HIDE);
        return;
    }
    CRect list;
    GetWindowRect(&list);
    const int width = m_Bar.GetWidth();
    list.right -= width;
    SetWindowPos(nullptr, 0, 0, list.Width(), list.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_Bar.SetWindowPos(nullptr, list.right, list.top, width, list.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    CRect bar;
    m_Bar.GetWindowRect(&bar);
    // m_rcBar is kept in the list's client coordinates, because those are the coordinates its
    // mouse messages carry.
    ScreenToClient(&bar);
    m_rcBar = bar;
    m_bBarShown = true;
    m_Bar.ShowWindow(SW_SHOWNA);
    // Made topmost so the bar, a separate top-level window, is not hidden behind the list.
    m_Bar.SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_Bar.UpdateFromMaster();
}

// A nonzero scroll limit means some rows do not fit. Only then is the client height raised to at
// least the bar's minimum length, or to m_nMinimumHeight when the current client is lower than
// that.
void CComboDropList::SizeToItems() {
    const int limit = GetScrollLimit(SB_VERT);
    if (limit != 0) {
        CRect client;
        GetClientRect(&client);
        int height = client.Height();
        if (height < m_Bar.GetMinimumLength()) height = m_Bar.GetMinimumLength();
        if (client.Height() < m_nMinimumHeight) height = m_nMinimumHeight;
        if (height != client.Height()) {
            // The client area gets the height; the frame stays around it.
            CRect window;
            GetWindowRect(&window);
            // Example: a window 120 high with a 116-high client has a 4-pixel frame, so a wanted
            // height of 150 makes the window 154.
            SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() - client.Height() + height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    ShowDropBar(limit != 0);
    // Narrowing leaves the items drawn at the old width.
    Invalidate(TRUE);
}

// m_bSized makes this run once per drop-down; OnDropDown calls SetSized(false) before each new
// one. m_bSizePending keeps at most one WM_SIZE_DROP_LIST in the queue. Posting the message moves
// the sizing out of the drawing code.
void CComboDropList::SizeAtFirstItem() {
    if (m_bSubclassed && !m_bSized) {
        m_bSized = true;
        if (!std::exchange(m_bSizePending, true)) PostMessage(WM_SIZE_DROP_LIST);
    }
}

// Selected rows get white text on one of the two selection fills. Other rows keep their item-data
// colour with black text.
CComboDropList::ItemLook CComboDropList::LookOf(UINT state, COLORREF colour) {
    if (state & ODS_SELECTED) return {colour == kWhite ? kSelectedOnWhite : kSelectedOnColour, kWhite};
    return {colour, kBlack};
}

void CComboDropList::DrawItem(LPDRAWITEMSTRUCT item) {
    SizeAtFirstItem();
    // An itemID of -1 means there is no row to draw, though the sizing request has already been
    // made.
    if (item->itemID == static_cast<UINT>(-1)) return;
    CString text;
    GetText(static_cast<int>(item->itemID), text);
    Helpers::BorrowedDC dc(item->hDC);
    const CRect rect(item->rcItem);
    const ItemLook look = LookOf(item->itemState, static_cast<COLORREF>(item->itemData));
    // A fill of 0 is skipped, so such rows are not filled.
    if (look.fill != 0) dc.FillSolidRect(&rect, look.fill);
    dc.SetTextColor(look.text);
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    dc.SetBkMode(TRANSPARENT);
    CRect textRect(rect);
    textRect.left += kItemTextIndent;
    dc.DrawText(text, &textRect, DT_VCENTER | DT_SINGLELINE);
}

// Subtracting the bar's origin turns list client coordinates into bar coordinates. Example: the
// point (190, 40) with the bar at left 183, top 0 becomes (7, 40).
LPARAM CComboDropList::ToBar(LPARAM point) const {
    return MAKELPARAM(GET_X_LPARAM(point) - m_rcBar.left, GET_Y_LPARAM(point) - m_rcBar.top);
}

void CComboDropList::OnMouseWheel(WPARAM wParam, LRESULT* result) {
    // Each wheel message moves one line in the delta's direction, whatever its size. Default then
    // runs the list's own wheel handling as well.
    SendMessage(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SB_LINEDOWN : SB_LINEUP);
    *result = Default();
    // After the list's own wheel scrolling too, so the bar shows where the
    // list ended up.
    m_Bar.UpdateFromMaster();
}

BOOL CComboDropList::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_MOUSEWHEEL:
            OnMouseWheel(wParam, result);
            return TRUE;
        case WM_SHOWWINDOW:
            *result = Default();
            // Hiding the list hides the bar with it and empties m_rcBar.
            if (!wParam) ShowDropBar(false);
            return TRUE;
        case WM_VSCROLL:
            // The native bars are hidden both before and after default scrolling, so neither shows
            // around it.
            ShowScrollBar(SB_BOTH, FALSE);
            *result = Default();
            ShowScrollBar(SB_BOTH, FALSE);
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Handled here, the press is not one outside the list that
            // would close it.
            if (!m_rcBar.PtInRect(point)) break;
            *result = m_Bar.SendMessage(message, wParam, ToBar(lParam));
            return TRUE;
        case WM_LBUTTONUP:
            // A release away from the bar still goes to it while the bar holds a drag, so a drag
            // that ends off the bar still ends inside the bar.
            if (!m_rcBar.PtInRect(point) && !m_Bar.IsHeld()) break;
            *result = m_Bar.SendMessage(message, wParam, ToBar(lParam));
            return TRUE;
        case WM_MOUSEMOVE:
            // Moves are passed on only during a drag held by the bar.
            if (!m_Bar.IsHeld()) break;
            *result = m_Bar.SendMessage(message, wParam, ToBar(lParam));
            return TRUE;
        case WM_SIZE_DROP_LIST:
            m_bSizePending = false;
            // A message that was posted before the list closed does nothing once the list is
            // hidden.
            if (IsWindowVisible()) SizeToItems();
            *result = 0;
            return TRUE;
        default:
            break;
    }
    return CListBox::OnWndMsg(message, wParam, lParam, result);
}

// ---------------------------------------------------------------- combo

CComboCtrl::CComboCtrl() = default;

CComboCtrl::~CComboCtrl() {
    // The window and its drop list go while the members their handlers use
    // are still there.
    DestroyWindow();
}

void CComboCtrl::PreSubclassWindow() {
    // Both heights are set before the base class subclasses the window: -1 for the selection
    // field, 0 for the list rows.
    SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), kFieldHeight);
    SendMessage(CB_SETITEMHEIGHT, 0, kListItemHeight);
    CComboBox::PreSubclassWindow();
    LoadButtonImages();
    MakeBackgroundBrush(true);
}

void CComboCtrl::LoadButtonImages() {
    // LoadBitmap needs an empty CBitmap, so the images are deleted first. This matters because the
    // method runs again on every restoring WM_SIZE.
    for (CBitmap* image : {&m_BmpPushed, &m_BmpNormal, &m_BmpHover, &m_BmpDisabled}) image->DeleteObject();
    BRIMVEL_ASSERT(m_BmpPushed.LoadBitmap(IDB_SELECTOR_BTN_PUSHED));
    BRIMVEL_ASSERT(m_BmpNormal.LoadBitmap(IDB_SELECTOR_BTN));
    BRIMVEL_ASSERT(m_BmpHover.LoadBitmap(IDB_SELECTOR_BTN_HOVER));
    BRIMVEL_ASSERT(m_BmpDisabled.LoadBitmap(IDB_SELECTOR_BTN_DISABLED));
}

void CComboCtrl::MakeBackgroundBrush(bool enabled) {
    m_BackgroundBrush.DeleteObject();
    m_BackgroundBrush.CreateSolidBrush(enabled ? kWhite : kDisabledBackground);
}

// Selects the first item whose text matches exactly, with case counting. When nothing matches, the
// current selection stays.
void CComboCtrl::SelectItemByText(LPCWSTR text) {
    const CString wanted(text);
    for (int i = 0; i < GetCount(); ++i) {
        CString item;
        GetLBText(i, item);
        if (item == wanted) {
            SetCurSel(i);
            return;
        }
    }
}

BOOL CComboCtrl::EnableWindow(BOOL enable) {
    const BOOL previous = CComboBox::EnableWindow(enable);
    // The brush follows the enabled state: white when enabled, the disabled background otherwise.
    // The reflected colour messages hand it out.
    MakeBackgroundBrush(enable != FALSE);
    return previous;
}

void CComboCtrl::OnDropDown() {
    // On the first drop-down the list is not yet subclassed. OnListColour calls this again once it
    // is.
    if (!m_DropList.IsSubclassed()) return;
    for (int i = 0; i < m_DropList.GetCount(); ++i) {
        // Rows beyond m_ItemColors count as white.
        const COLORREF colour = static_cast<size_t>(i) < m_ItemColors.size() ? m_ItemColors[i] : kWhite;
        m_DropList.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(colour));
    }
    if (m_bFitWidth) {
        const int widest = WidestText();
        CRect client, window;
        GetClientRect(&client);
        GetWindowRect(&window);
        // The combo only ever widens. Example: a 17-pixel button, widest text 120 and margin 15
        // give a width of 152.
        if (client.Width() < widest) {
            SetWindowPos(nullptr, 0, 0, BitmapSize(m_BmpNormal).cx + widest + kFitMargin, window.Height(),
                         SWP_NOMOVE | SWP_NOZORDER);
        }
    }
    // Lets the next row the list draws size the list again.
    m_DropList.SetSized(false);
}

int CComboCtrl::WidestText() {
    CClientDC dc(this);
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    int widest = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CString text;
        GetLBText(i, text);
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
    }
    return widest;
}

int CComboCtrl::FaceWidth() {
    return BitmapSize(m_BmpNormal).cx + WidestText() + kFitMargin;
}

// Widens the combo to FaceWidth and moves `beside` right by the same amount, keeping the gap and
// its right edge. Example: combo 10..110, next 120..300, face 150 give widen 50, so the combo
// becomes 10..160 and `beside` becomes 170..300. The combo is never narrowed.
void CComboCtrl::FitWidthBeside(CWnd& beside) {
    CWnd* parent = GetParent();
    if (!parent || !GetSafeHwnd() || !beside.GetSafeHwnd()) return;
    CRect combo, next;
    GetWindowRect(&combo);
    beside.GetWindowRect(&next);
    parent->ScreenToClient(&combo);
    parent->ScreenToClient(&next);
    const int widen = FaceWidth() - combo.Width();
    if (widen <= 0) return;
    const int gap = next.left - combo.right;
    SetWindowPos(nullptr, 0, 0, combo.Width() + widen, combo.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    beside.SetWindowPos(nullptr, combo.right + widen + gap, next.top, next.right - (combo.right + widen + gap),
                        next.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CComboCtrl::DrawItem(LPDRAWITEMSTRUCT) {
    // Nothing is drawn per item. The whole face is repainted by OnPaint instead.
    Invalidate(TRUE);
}

CBitmap& CComboCtrl::CurrentButtonImage() {
    // Disabled comes first, then pressed, then hover, then normal.
    if (!IsWindowEnabled()) return m_BmpDisabled;
    if (m_bPressed) return m_BmpPushed;
    return m_bHover ? m_BmpHover : m_BmpNormal;
}

void CComboCtrl::DrawFrame(CDC& dc, const CRect& client, int buttonWidth) {
    const int left = client.left, top = client.top, right = client.right, bottom = client.bottom;
    // x is the button's left edge, measured from client.left as zero.
    const int x = client.Width() - buttonWidth;
    {
        CPen pen(PS_SOLID, 1, 0x9E9E9E);
        CPen* old = dc.SelectObject(&pen);
        DrawLine(dc, left + 2, top, x, top);
        DrawLine(dc, left + 2, bottom - 3, x, bottom - 3);
        DrawLine(dc, left + 1, top + 1, left + 1, bottom - 3);
        dc.SelectObject(old);
    }
    {
        CPen pen(PS_SOLID, 1, 0xCFCFCF);
        CPen* old = dc.SelectObject(&pen);
        DrawLine(dc, left + 2, bottom - 4, left + 2, top);
        DrawLine(dc, left + 2, top + 1, x, top + 1);
        DrawLine(dc, x - 1, top + 1, x - 1, bottom - 3);
        DrawLine(dc, left, top + 2, left, bottom - 3);
        DrawLine(dc, left + 3, bottom - 1, right - 3, bottom - 1);
        DrawLine(dc, right, top + 2, right, bottom - 3);
        dc.SelectObject(old);
    }
    dc.SetPixel(left, bottom - 3, 0xDBDBDB);
    dc.SetPixel(left + 1, bottom - 2, 0xC3C3C3);
    dc.SetPixel(left + 2, bottom - 1, 0xDBDBDB);
    dc.SetPixel(right - 3, bottom - 1, 0xE0E0E0);
    dc.SetPixel(right - 2, bottom - 2, 0xC5C5C5);
    dc.SetPixel(right - 1, bottom - 3, 0xC5C5C5);
    dc.SetPixel(right, bottom - 4, 0xE0E0E0);
    {
        CPen pen(PS_SOLID, 1, 0x707070);
        CPen* old = dc.SelectObject(&pen);
        DrawLine(dc, left + 3, bottom - 2, right - 2, bottom - 2);
        dc.SelectObject(old);
    }
    dc.SetPixel(left + 1, bottom - 3, 0x888888);
    dc.SetPixel(left + 2, bottom - 2, 0x888888);
}

void CComboCtrl::DrawFace(CDC& dc, const CRect& client) {
    // The drawing order matters: background, button keyed on white, white field, then the frame
    // over the field's edges, and the text last.
    m_BackgroundCopy.Draw(&dc, 0, 0);
    const int buttonWidth = BitmapSize(m_BmpNormal).cx;
    DrawTransparentBitmap(dc, CurrentButtonImage(), client.Width() - buttonWidth, 0, kWhite);
    const CRect field(client.left + 3, client.top + 2, client.right - buttonWidth, client.bottom - 3);
    dc.FillSolidRect(field, kWhite);
    DrawFrame(dc, client, buttonWidth);
    CString text;
    GetWindowText(text);
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(TextColourFor(IsWindowEnabled(), m_crText));
    CRect textRect(client.left, client.top, client.right - buttonWidth, client.bottom - 3);
    // The text area ends 3 pixels above the bottom, beside the button. It moves down only when the
    // text's ink would leave the field.
    textRect.OffsetRect(0, InkShift(dc, text, textRect, field));
    dc.DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CComboCtrl::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    Helpers::CMemDC dc(&paint, client, true);
    DrawFace(dc, client);
}

void CComboCtrl::OnMouseMove() {
    // Only the first move after entering does anything. It asks for one WM_MOUSELEAVE, and the
    // flag stops repeated requests and repaints. WM_MOUSELEAVE clears both flags.
    if (m_bLeaveTracked) return;
    m_bHover = true;
    Invalidate(TRUE);
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    BRIMVEL_ASSERT(::_TrackMouseEvent(&track));
    m_bLeaveTracked = true;
}

LRESULT CComboCtrl::OnListColour(HWND list) {
    // The first WM_CTLCOLORLISTBOX carries the drop list's handle. The list is subclassed once,
    // and the drop-down setup missed on the first CBN_DROPDOWN is run now.
    if (!m_DropList.IsSubclassed()) {
        BRIMVEL_ASSERT(list != nullptr);
        BRIMVEL_ASSERT(m_DropList.SubclassWindow(list));
        m_DropList.PostMessage(WM_SHOWWINDOW, TRUE);
        OnDropDown();
    }
    return Default();
}

BOOL CComboCtrl::OnReflectedCommand(WORD code) {
    switch (code) {
        case CBN_DROPDOWN:
            OnDropDown();
            break;
        case CBN_SELCHANGE:
            // A new selection can scroll the list, so a shown bar is brought up to date.
            if (m_DropList.IsBarShown()) m_DropList.UpdateBar();
            ShowScrollBar(SB_BOTH, FALSE);
            break;
        case CBN_CLOSEUP:
            // The dropped list holds the capture, so the release of the press
            // that dropped it never reaches the combo.
            m_bPressed = false;
            Invalidate(TRUE);
            break;
        default:
            break;
    }
    return FALSE;
}

BOOL CComboCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_CTLCOLOREDIT:
            *result = reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
            return TRUE;
        case WM_CTLCOLORLISTBOX:
            *result = OnListColour(reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_REFLECT_BASE + WM_CTLCOLORMSGBOX:
        case WM_REFLECT_BASE + WM_CTLCOLOREDIT:
        case WM_REFLECT_BASE + WM_CTLCOLORLISTBOX:
        case WM_REFLECT_BASE + WM_CTLCOLORBTN:
        case WM_REFLECT_BASE + WM_CTLCOLORDLG:
        case WM_REFLECT_BASE + WM_CTLCOLORSCROLLBAR:
        case WM_REFLECT_BASE + WM_CTLCOLORSTATIC:
            *result = reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_BackgroundBrush));
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            // Press state comes from the raw button messages. CBN_CLOSEUP clears it as well.
            m_bPressed = message == WM_LBUTTONDOWN;
            *result = Default();
            return TRUE;
        case WM_SIZE:
            *result = Default();
            if (wParam == SIZE_RESTORED) LoadButtonImages();
            return TRUE;
        case WM_ERASEBKGND:
            *result = EraseRefreshAndSwallow();
            return TRUE;
        case WM_MOUSELEAVE:
            m_bHover = false;
            m_bLeaveTracked = false;
            Invalidate(TRUE);
            *result = 0;
            return TRUE;
        case WM_MOUSEMOVE:
            OnMouseMove();
            *result = Default();
            return TRUE;
        case WM_PAINT:
            OnPaint();
            *result = 0;
            return TRUE;
        case WM_REFLECT_BASE + WM_COMMAND:
            // FALSE leaves the reflected notification unhandled, so the parent still receives it.
            return OnReflectedCommand(HIWORD(wParam));
        default:
            break;
    }
    return CComboBox::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI
