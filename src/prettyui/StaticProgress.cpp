/*
 * Drives and paints the status line. Each public update first shows the line, which onCreate
 * leaves hidden. The panel is painted into m_BackgroundCopy on erase, and each paint blits that
 * copy and draws the shortened text over it. The shortened text is cached in m_strShown until the
 * full text changes. OnWndMsg routes create, size, erase, paint and the background query to the
 * private handlers.
 */
#include "prettyui/StaticProgress.h"

#include <algorithm>

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/MemDC.h"
#include "prettyui/ToolkitMessages.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

constexpr int kWidth = 220;
constexpr int kHeight = 30;
constexpr UINT kBarId = 1;
constexpr int kCorner = 5;
constexpr COLORREF kShadow = 0xB4B4B4;
constexpr COLORREF kGradientTop = 0xADADAD;
constexpr COLORREF kGradientBottom = 0xFFFFFF;
constexpr COLORREF kInnerEdge = 0xFFFFFF;
constexpr COLORREF kOuterEdge = 0x787878;
constexpr int kMaxHeadGap = 5;

// The end of the head: just after the first ":" or after a second one
// that follows within a few characters; 0 without a ":".
int headLength(const CString& text) {
    // Example: for "Copy: C:\dir\f" the first ":" is at 4 and the second at 7; 7 - 4 = 3 is within
    // kMaxHeadGap, so the head is 8 characters, "Copy: C:".
    const int first = text.Find(u':');
    if (first < 0) return 0;
    const int second = text.Find(u':', first + 1);
    return second >= 0 && second - first <= kMaxHeadGap ? second + 1 : first + 1;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

int percentOf(int64_t total, int64_t done) {
    // The product is taken in 128 bits so that done * 100 cannot overflow. The caller rules out a
    // total of 0. Example: total 200 and done 50 give 25; done above total or below 0 is clamped
    // to 100 or 0.
    const __int128 percent = static_cast<__int128>(done) * 100 / total;
    return static_cast<int>(std::clamp<__int128>(percent, 0, 100));
}

void roundRect(CDC& dc, const CRect& rect) {
    dc.RoundRect(rect.left, rect.top, rect.right, rect.bottom, kCorner, kCorner);
}

}  // namespace

CString CStaticProgress::FitText(CDC& dc, const CString& text, int width) {
    if (dc.GetTextExtent(text).cx <= width) return text;
    const CString start = text.Left(headLength(text)) + u"...";
    // tail counts the characters kept from the end. It grows one character (or surrogate pair) at
    // a time while head, "..." and tail together stay narrower than width.
    int tail = 0;
    const int length = text.GetLength();
    while (tail < length) {
        int next = tail + 1;
        // A character outside the basic plane goes in whole or not at all.
        if (next < length && isLowSurrogate(text[length - next])) ++next;
        if (dc.GetTextExtent(start + text.Right(next)).cx >= width) break;
        tail = next;
    }
    // The head and "..." are returned even when they alone are wider than width.
    return start + text.Right(tail);
}

void CStaticProgress::showLine() {
    // The line starts hidden by onCreate and appears with its first update.
    if (!IsWindowVisible()) ShowWindow(SW_SHOW);
}

void CStaticProgress::SetProgress(int64_t total, int64_t done) {
    showLine();
    // A total of 0 hides the bar instead of reaching the division in percentOf.
    if (total == 0) {
        m_Progress.ShowWindow(SW_HIDE);
        return;
    }
    if (!m_Progress.IsWindowVisible()) m_Progress.ShowWindow(SW_SHOW);
    m_Progress.SetPos(percentOf(total, done));
}

void CStaticProgress::SetText(const CString& text) {
    showLine();
    m_strText = text;
    // m_strText always takes the new text. The redraw is skipped only when the last fit was made
    // for this same text. RDW_UPDATENOW paints before returning.
    if (!m_bFitted || text != m_strFitted) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CStaticProgress::ShowIdle() {
    showLine();
    m_Progress.ShowWindow(SW_HIDE);
    SetText(CString());
}

void CStaticProgress::onCreate() {
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_Progress.Create(nullptr, u"ProgressBar", WS_CHILD | WS_VISIBLE, CRect(4, 15, 214, 26), this, kBarId);
    m_Progress.SetRange(0, 100);
    m_Progress.SetPos(0);
    m_Progress.ShowPercent(true);
    // Stays hidden until the first SetProgress, SetText or ShowIdle.
    ShowWindow(SW_HIDE);
}

void CStaticProgress::onSize(int width) {
    // The SetWindowPos in onCreate sends WM_SIZE before the bar exists.
    if (!m_Progress.m_hWnd) return;
    CRect bar;
    m_Progress.GetWindowRect(&bar);
    ScreenToClient(&bar);
    // Keeps the bar's left, top and height and puts its right edge 4 px from the window's edge.
    // Example: width 220 and left 4 give a bar 212 px wide.
    m_Progress.MoveWindow(bar.left, bar.top, width - 4 - bar.left, bar.Height());
}

void CStaticProgress::drawPanel() {
    // Draws straight into the background copy, so the panel becomes part of what onPaint blits and
    // what children receive through UWM_GET_BACKGROUND. An empty copy gives an invalid DC, and
    // nothing is drawn.
    BitmapDC picture(nullptr, m_BackgroundCopy.GetHandle());
    if (!picture.IsValid()) return;
    CDC& dc = *picture.GetDC();
    CRect client;
    GetClientRect(&client);
    // One pixel short on the right and bottom so that the shifted shadow outlines still fall
    // inside the client area.
    const CRect outer(0, 0, client.right - 1, client.bottom - 1);
    const CRect inner(outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom);
    CPen shadow(PS_SOLID, 1, kShadow);
    CPen innerEdge(PS_SOLID, 1, kInnerEdge);
    CPen outerEdge(PS_SOLID, 1, kOuterEdge);
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectBrush(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    selector.SelectPen(&shadow);
    for (const POINT offset : {POINT{1, 0}, POINT{1, 1}, POINT{0, 1}}) {
        CRect shifted = outer;
        shifted.OffsetRect(offset.x, offset.y);
        roundRect(dc, shifted);
    }
    // Clipping to the rounded shape keeps the parent's background in the corners under the
    // gradient.
    CRgn rounded;
    rounded.CreateRoundRectRgn(outer.left, outer.top, outer.right, outer.bottom, kCorner, kCorner);
    dc.SelectClipRgn(&rounded);
    DrawGradientRows(&dc, inner.left, inner.top, inner.right, inner.bottom, kGradientTop, kGradientBottom);
    dc.SelectClipRgn(nullptr);
    selector.SelectPen(&innerEdge);
    roundRect(dc, inner);
    selector.SelectPen(&outerEdge);
    roundRect(dc, outer);
}

void CStaticProgress::onPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    Helpers::CMemDC dc(&paint, client, true);
    m_BackgroundCopy.Draw(&dc, 0, 0);
    if (m_strText.IsEmpty()) return;
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetSmallFont());
    dc.SetBkMode(TRANSPARENT);
    // Refits only when the text changed since the last fit. The width allows the 4 px left margin
    // and 16 px more.
    if (!m_bFitted || m_strText != m_strFitted) {
        m_strShown = FitText(dc, m_strText, client.Width() - 4 - 16);
        m_strFitted = m_strText;
        m_bFitted = true;
    }
    const CSize extent = dc.GetTextExtent(m_strShown);
    // The rectangle starts 4 px in, is 8 px wider than the text and 3 px taller; the text is
    // centred vertically in it.
    CRect place(4, 0, 4 + extent.cx + 8, extent.cy + 3);
    dc.DrawText(m_strShown, &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

BOOL CStaticProgress::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_CREATE:
            *result = Default();
            // -1 from the default handler means the creation failed, so no bar is made.
            if (*result != -1) onCreate();
            return TRUE;
        case WM_SIZE:
            *result = Default();
            onSize(LOWORD(lParam));
            return TRUE;
        case WM_ERASEBKGND:
            // The panel is redrawn only over a freshly obtained parent background; the erase is
            // reported done either way.
            if (UpdateBackground()) drawPanel();
            *result = 1;
            return TRUE;
        case WM_PAINT:
            onPaint();
            *result = 0;
            return TRUE;
        case UWM_GET_BACKGROUND:
            *result = Controls::AnswerGetBackground(this, lParam);
            return TRUE;
        default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI
