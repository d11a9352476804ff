/*
 * Draws a strip of overlapping slanted tabs over a background copy and a foundation picture,
 * lights the tab under the pointer, and handles clicks on tabs and on two caption boxes. layout
 * measures each tab's text, places the tabs from x 1 and builds two polygon regions per tab.
 * removeOverlaps trims the outlines so that a point hits one tab, and paint draws the unselected
 * tabs right to left and the selected one last. Moves and leaves go through setHot, which repaints
 * only the affected tabs' boxes. While locked, moves and presses are ignored.
 */
#include "prettyui/SkinTabControl.h"

#include <array>

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/MemDC.h"
#include "prettyui/ToolkitHost.h"
#include "prettyui/ToolkitMessages.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI::Controls {

namespace {

using Helpers::CGdiObjectSelector;

constexpr UINT IDB_TABCONTROL_BACKGROUND = 4486;
constexpr UINT IDB_TAB_UNSEL_BACK = 4491;
constexpr UINT IDB_TAB_SEL_BACK = 4492;

// Colour key passed to DrawTransparent for the foundation picture and its tail.
constexpr COLORREF kKey = 0xFF00FF;
constexpr COLORREF kOutline = 0x9E9E9E;
constexpr COLORREF kHighlight = 0xFFFFFF;
constexpr COLORREF kText = 0x5D5D5D;
constexpr COLORREF kSelectedText = 0x000000;
// Neighbouring tabs overlap: each starts this much before the last one's
// slanted right edge ends.
constexpr int kTabAdvance = 37;

// The caption boxes of the strip's picture, right and bottom edges excluded.
const CRect kCloseBox(484, 8, 499, 21);
const CRect kMinimizeBox(470, 8, 483, 21);

// The tab's full shape; drawn as an open line, its first point at the bottom
// left and its last at the bottom right.
std::array<POINT, 5> outlinePoints(int x, int w, bool selected) {
    // Example for x 1 and text width 50: the unselected outline runs (1,15), (1,2), (2,1), (78,1),
    // (93,16). The selected shape starts a pixel further left, reaches y 0 and ends lower and
    // further right, at (96,17).
    if (selected) return {{{x - 1, 16}, {x - 1, 1}, {x, 0}, {x + w + 28, 0}, {x + w + 45, 17}}};
    return {{{x, 15}, {x, 2}, {x + 1, 1}, {x + w + 27, 1}, {x + w + 42, 16}}};
}

// The shape inside the white highlight.
std::array<POINT, 4> innerPoints(int x, int w, bool selected) {
    if (selected) return {{{x, 17}, {x, 1}, {x + w + 28, 1}, {x + w + 45, 18}}};
    return {{{x + 1, 15}, {x + 1, 2}, {x + w + 27, 2}, {x + w + 41, 16}}};
}

// An empty source leaves the target with no region. Otherwise an empty region is made first,
// because CopyRgn needs an existing target.
void copyRegion(CRgn& target, const CRgn& source) {
    target.DeleteObject();
    if (!source.m_hObject) return;
    target.CreateRectRgn(0, 0, 0, 0);
    target.CopyRgn(&source);
}

template <size_t N>
void makeRegion(CRgn& region, const std::array<POINT, N>& points) {
    // The old handle is freed first, so the CRgn can take the new polygon.
    region.DeleteObject();
    region.CreatePolygonRgn(points.data(), static_cast<int>(N), ALTERNATE);
}

template <size_t N>
void drawLine(CDC& dc, COLORREF colour, const std::array<POINT, N>& points) {
    // The selector is destroyed before the pen, so the old pen is back in the DC before this one
    // is deleted.
    CPen pen(PS_SOLID, 1, colour);
    CGdiObjectSelector selector(&dc);
    selector.SelectPen(&pen);
    dc.Polyline(points.data(), static_cast<int>(N));
}

// The picture's single column stretched over the rectangle's width.
void stretchColumn(CDC& dc, CDIB& picture, int x, int y, int width) {
    BitmapDC source(dc, picture.GetHandle());
    // Without a bitmap DC, nothing is drawn.
    if (!source.IsValid()) return;
    // The whole picture is squeezed or stretched to the width, and its height is kept.
    dc.StretchBlt(x, y, width, picture.GetHeight(), source.GetDC(), 0, 0, picture.GetWidth(), picture.GetHeight(),
                  SRCCOPY);
}

// A strip wider than its picture continues the picture's last column to its
// right end, so that the tab line runs through and no part of the strip is
// left to a background that may not reach down so far.
void drawFoundationTail(CDC& dc, CDIB& foundation, int width) {
    const int pictureWidth = foundation.GetWidth();
    // Nothing is added when the strip is no wider than the picture, or when the picture is empty.
    if (width <= pictureWidth || pictureWidth == 0) return;
    CDIB column;
    if (!foundation.Copy(&column, CRect(pictureWidth - 1, 0, pictureWidth, foundation.GetHeight()))) return;
    // There is one draw per missing column: a 500-pixel picture on a 640-pixel strip takes 140
    // draws, at x 500 to 639.
    for (int x = pictureWidth; x < width; ++x) column.DrawTransparent(&dc, kKey, x, 0);
}

}  // namespace

// The text is translated once here; RecalcLayout translates it again.
CSkinTabControl::TabItem::TabItem(const CString& key) : key(key), text(CLangDictionary::Translate(key)) {}

// Vector growth copies tabs through here, since the class declares no move, and operator= gives
// each copy new region handles.
CSkinTabControl::TabItem::TabItem(const TabItem& other) {
    *this = other;
}

CSkinTabControl::TabItem& CSkinTabControl::TabItem::operator=(const TabItem& other) {
    if (this == &other) return *this;
    key = other.key;
    text = other.text;
    x = other.x;
    laidOut = other.laidOut;
    copyRegion(outline, other.outline);
    copyRegion(inner, other.inner);
    selected = other.selected;
    textWidth = other.textWidth;
    hot = other.hot;
    return *this;
}

bool CSkinTabControl::Create(CWnd* parent, UINT id, const RECT& rect) {
    BRIMVEL_ASSERT(m_dibFoundation.LoadFromResource(IDB_TABCONTROL_BACKGROUND, CDIB::SIT_PNG));
    BRIMVEL_ASSERT(m_dibUnselBackground.LoadFromResource(IDB_TAB_UNSEL_BACK, CDIB::SIT_BITMAP));
    BRIMVEL_ASSERT(m_dibSelBackground.LoadFromResource(IDB_TAB_SEL_BACK, CDIB::SIT_BITMAP));
    BRIMVEL_ASSERT(m_dibUnselBackground.Copy(
        &m_dibUnselHiliteBackground,
        CRect(0, 0, m_dibUnselBackground.GetWidth(), m_dibUnselBackground.GetHeight())));
    // The hot picture is a copy of the unselected one, brightened.
    m_dibUnselHiliteBackground.Brighten(255, 20);
    return CWnd::Create(nullptr, u"SkinTabControl", WS_CHILD | WS_VISIBLE, rect, parent, id) != FALSE;
}

void CSkinTabControl::AddTab(const CString& key) {
    // The hot tab is forgotten with its flag, so that no tab stays lit.
    setHot(-1);
    m_tabs.emplace_back(key);
}

void CSkinTabControl::SetCurSel(int index) {
    // There is no range check: an index matching no tab leaves no tab selected after the layout.
    m_nCurSel = index;
    layout();
    redrawNow();
}

void CSkinTabControl::RecalcLayout() {
    for (TabItem& tab : m_tabs) tab.text = CLangDictionary::Translate(tab.key);
    layout();
    redrawNow();
}

void CSkinTabControl::redrawNow() {
    // RDW_UPDATENOW paints before the call returns; without a window, nothing happens.
    if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CSkinTabControl::layout() {
    CClientDC dc(this);
    CGdiObjectSelector selector(&dc);
    // The medium font is the one paint uses, so the measured widths match the drawn text.
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    CRect client(0, 0, 0, 0);
    if (m_hWnd) GetClientRect(&client);
    int x = 1;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        TabItem& tab = m_tabs[i];
        tab.laidOut = false;
        // A tab starting at or past the client's right edge is left out, and so is every tab after
        // it, since x no longer grows. Before the window exists the width is 0, so no tab is laid
        // out. A skipped tab keeps its old flags and regions, but paint and hitTest pass over it.
        if (x >= client.Width()) continue;
        tab.selected = static_cast<int>(i) == m_nCurSel;
        tab.laidOut = true;
        tab.x = x;
        tab.textWidth = dc.GetTextExtent(tab.text).cx;
        makeRegion(tab.outline, outlinePoints(x, tab.textWidth, tab.selected));
        makeRegion(tab.inner, innerPoints(x, tab.textWidth, tab.selected));
        // Example: a tab at x 1 with text 50 wide puts the next tab at x 88, while its unselected
        // outline reaches x 93, so the two overlap by 5 pixels.
        x += tab.textWidth + kTabAdvance;
    }
    removeOverlaps();
}

// A point lies in at most one tab: the selected tab wins, and of two others
// the left one.
void CSkinTabControl::removeOverlaps() {
    // Only neighbours are compared. Example: with tab 1 selected, tab 0 loses the part under tab
    // 1, and tab 2 also loses the part under tab 1, since the right tab gives way whenever it is
    // not selected.
    for (size_t i = 0; i + 1 < m_tabs.size(); ++i) {
        TabItem& left = m_tabs[i];
        TabItem& right = m_tabs[i + 1];
        if (!left.laidOut || !right.laidOut) continue;
        if (right.selected) {
            left.outline.CombineRgn(&left.outline, &right.outline, RGN_DIFF);
        } else {
            right.outline.CombineRgn(&right.outline, &left.outline, RGN_DIFF);
        }
    }
}

void CSkinTabControl::paint() {
    CPaintDC paintDC(this);
    CRect client;
    GetClientRect(&client);
    Helpers::CMemDC dc(&paintDC, client, true);
    CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    // The background copy goes down first, then the foundation with its key colour, then the tail
    // on a wider strip.
    m_BackgroundCopy.Draw(&dc, 0, 0);
    m_dibFoundation.DrawTransparent(&dc, kKey, 0, 0);
    drawFoundationTail(dc, m_dibFoundation, client.Width());
    // Right to left, so that of two tabs the left one lies on top; the
    // selected one over all.
    for (size_t i = m_tabs.size(); i-- > 0;) {
        if (m_tabs[i].laidOut && !m_tabs[i].selected) drawTab(dc, m_tabs[i]);
    }
    for (const TabItem& tab : m_tabs) {
        if (tab.laidOut && tab.selected) drawTab(dc, tab);
    }
}

void CSkinTabControl::drawTab(CDC& dc, const TabItem& tab) {
    const int x = tab.x;
    const int w = tab.textWidth;
    // The outline is drawn before the clip and the highlight line after it, so the inner region
    // cuts neither.
    drawLine(dc, kOutline, outlinePoints(x, w, tab.selected));
    // The DC keeps a copy of the clip region.
    if (tab.inner.m_hObject && ::SelectClipRgn(dc, tab.inner) != ERROR) {
        if (tab.selected) {
            stretchColumn(dc, m_dibSelBackground, x + 1, 1, w + 42);
        } else {
            // The hot picture replaces the unselected one only for the lit tab.
            stretchColumn(dc, tab.hot ? m_dibUnselHiliteBackground : m_dibUnselBackground, x + 2, 2, w + 40);
        }
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(tab.selected ? kSelectedText : kText);
        // Text starts 12 pixels in; a selected tab's text sits 2 pixels lower.
        dc.TextOut(x + 12, tab.selected ? 5 : 3, tab.text);
        // The clip is removed before the highlight line is drawn.
        dc.SelectClipRgn(nullptr);
    }
    drawLine(dc, kHighlight, innerPoints(x, w, tab.selected));
}

int CSkinTabControl::hitTest(CPoint point) const {
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        const TabItem& tab = m_tabs[i];
        // The selected tab is never hit, so hovering or pressing it does nothing. Where outlines
        // still overlap, the lower index wins.
        if (tab.laidOut && !tab.selected && tab.outline.m_hObject && tab.outline.PtInRegion(point))
            return static_cast<int>(i);
    }
    return -1;
}

void CSkinTabControl::invalidateTab(int index) {
    const TabItem& tab = m_tabs[static_cast<size_t>(index)];
    // Only the outline's bounding box is repainted, with erasing.
    if (!m_hWnd || !tab.outline.m_hObject) return;
    CRect box;
    tab.outline.GetRgnBox(&box);
    InvalidateRect(&box, TRUE);
}

void CSkinTabControl::setHot(int index) {
    // -1 means no tab. The old hot tab is cleared and repainted before the new one is lit.
    if (index == m_nHot) return;
    if (m_nHot >= 0) {
        m_tabs[static_cast<size_t>(m_nHot)].hot = false;
        invalidateTab(m_nHot);
    }
    m_nHot = index;
    if (m_nHot >= 0) {
        m_tabs[static_cast<size_t>(m_nHot)].hot = true;
        invalidateTab(m_nHot);
    }
}

void CSkinTabControl::onMouseMove(CPoint point) {
    const int hit = hitTest(point);
    if (hit >= 0) {
        // Leave tracking is asked for only over a tab, and the flag is set only when the request
        // succeeds.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        if (::TrackMouseEvent(&track)) m_bTracking = true;
    }
    setHot(hit);
}

void CSkinTabControl::onMouseLeave() {
    // A leave that was not asked for is ignored.
    if (!m_bTracking) return;
    m_bTracking = false;
    setHot(-1);
}

void CSkinTabControl::onLButtonDown(CPoint point) {
    const int hit = hitTest(point);
    if (hit >= 0) {
        // The selection changes and the strip repaints before the parent hears of it. The message
        // carries the new index and the previous one, and it is sent, so the parent's handling
        // runs before this returns.
        const int previous = m_nCurSel;
        m_nCurSel = hit;
        layout();
        redrawNow();
        ::SendMessageW(::GetParent(m_hWnd), WM_TAB_SELECTED, static_cast<WPARAM>(hit), static_cast<LPARAM>(previous));
    }
    // Without a main window there is nobody to close or minimize.
    const HWND main = applicationMainWindow();
    if (!main) return;
    // The boxes are tested on every press, whether a tab was hit or not, in the strip's client
    // coordinates. Close is sent and waits; minimize is posted.
    if (kCloseBox.PtInRect(point)) {
        ::SendMessageW(main, WM_CLOSE, 0, 0);
    } else if (kMinimizeBox.PtInRect(point)) {
        ::PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
}

BOOL CSkinTabControl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_ERASEBKGND:
            *result = EraseRefreshOrDefault();
            return TRUE;
        case WM_PAINT:
            paint();
            *result = 0;
            return TRUE;
        case WM_MOUSEMOVE:
            // While locked, moves do nothing but still reach the base.
            if (!m_bLocked) onMouseMove(point);
            break;
        case WM_MOUSELEAVE:
            // A leave is answered whether locked or not, and never reaches the base.
            if (!m_bLocked) onMouseLeave();
            *result = 0;
            return TRUE;
        case WM_LBUTTONDOWN:
            *result = 0;
            // A locked press is answered and kept from the base; an unlocked one goes on to the
            // base after the tab and box handling.
            if (m_bLocked) return TRUE;
            onLButtonDown(point);
            break;
        default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI::Controls
