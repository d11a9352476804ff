/*
 * Paints a double-buffered progress bar. The first visible paint builds a full strip and an empty
 * strip to the bar's width. Each paint then fills the background, writes the percentage, and draws
 * the full strip up to the position and the empty strip after it. The position is atomic: SetPos
 * redraws directly on the window's thread, and from other threads posts kPositionPosted so the
 * redraw happens on the UI thread. The strips are never rebuilt, so later resizes keep the first
 * length.
 */
#include "prettyui/PrettyProgressCtrl.h"

#include <algorithm>
#include <cstdint>

#include "platform/messages/WindowHook.h"
#include "platform/process/Thread.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/MemDC.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

constexpr UINT IDB_PROGRESS100_BMP = 4039;
constexpr UINT IDB_PROGRESS0_BMP = 4040;
// Private to the bar's window: a position stored by another thread.
constexpr UINT kPositionPosted = WM_USER + 1;
constexpr int kPercentWidth = 40;
constexpr int kCapColumns = 8;
constexpr int kStretchedColumn = 8;

// The source's first and last columns as the strip's ends, its stretched
// column between them; `length` is at least 1.
void makeStrip(CDIB& strip, UINT sourceId, int length) {
    CDIB source;
    BRIMVEL_ASSERT(source.LoadFromResource(sourceId, CDIB::SIT_BITMAP));
    BRIMVEL_ASSERT(strip.Create(length, source.GetHeight()));
    const int width = source.GetWidth();
    for (int row = 0; row < source.GetHeight(); ++row) {
        // Rows are read and written as 32-bit pixels; the source row stride is its width and the
        // strip's is `length`.
        const auto* from = reinterpret_cast<const uint32_t*>(source.GetBits()) + static_cast<size_t>(row) * width;
        auto* to = reinterpret_cast<uint32_t*>(strip.GetBits()) + static_cast<size_t>(row) * length;
        for (int x = 0; x < length; ++x) {
            // For a 20-wide source and length 100: x 0 to 7 take columns 0 to 7, x 92 to 99 take
            // columns 12 to 19, and all other x take column 8. The clamp keeps sources narrower
            // than the caps inside their bounds.
            int column = kStretchedColumn;
            if (x < kCapColumns) column = x;
            else if (x >= length - kCapColumns) column = width - (length - x);
            to[x] = from[std::clamp(column, 0, width - 1)];
        }
    }
}

// Draws columns [from, to) of `strip` at (from + x, y) with white left out.
void drawColumns(CDIB& strip, CDC& dc, int from, int to, int y) {
    CDIB part;
    // An empty range or a failed copy draws nothing; the copied part starts at column 0, so it is
    // placed back at `from`.
    if (from < to && strip.Copy(&part, CRect(from, 0, to, strip.GetHeight()))) {
        part.DrawTransparent(&dc, 0xFFFFFF, from, y);
    }
}

}  // namespace

void CPrettyProgressCtrl::SetRange(int lower, int upper) {
    // Truncated to 16 bits: an upper bound of 70000 is stored as 4464.
    m_nLower = static_cast<int16_t>(lower);
    m_nUpper = static_cast<int16_t>(upper);
}

int CPrettyProgressCtrl::SetPos(int position) {
    // The exchange stores the new position and returns the old one in one step; an unchanged
    // position causes no redraw.
    if (m_nPos.exchange(position) == position) return position;
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId()) {
        redrawIfShown();
    } else {
        // Posting keeps a worker thread from painting or waiting on the UI thread; the handler
        // redraws on the bar's own thread.
        PostMessage(kPositionPosted);
    }
    return position;
}

void CPrettyProgressCtrl::SetBackgroundColor(COLORREF colour) {
    m_bSolidBackground = true;
    m_crBackground = colour;
}

void CPrettyProgressCtrl::redrawIfShown() {
    // No redraw happens until the first paint has built the strips; RDW_UPDATENOW repaints before
    // returning.
    if (IsWindowVisible() && !m_bLayoutPending) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CPrettyProgressCtrl::buildStrips() {
    CRect client;
    GetClientRect(&client);
    // A bar too narrow for any strip still gets one column rather than none.
    const int length = std::max(1, client.Width() - (m_bShowPercent ? kPercentWidth : 0));
    makeStrip(m_dibClear, IDB_PROGRESS0_BMP, length);
    makeStrip(m_dibFull, IDB_PROGRESS100_BMP, length);
    // Any edge style is dropped so no border frames the strips.
    ModifyStyleEx(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE, 0);
    m_bLayoutPending = false;
}

void CPrettyProgressCtrl::drawPercent(CDC& dc, const CRect& client, int percent) const {
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetSmallFont());
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    CRect place(client.right - kPercentWidth, client.top, client.right, client.bottom);
    CString text;
    text.Format(u"%ld%%", static_cast<long>(percent));
    dc.DrawText(text, &place, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    dc.SetBkMode(oldMode);
}

void CPrettyProgressCtrl::drawStrips(CDC& dc, const CRect& client, int filled) {
    // The strips are centred vertically in the client area.
    const int y = (client.Height() - m_dibFull.GetHeight()) / 2;
    drawColumns(m_dibFull, dc, 0, filled, y);
    drawColumns(m_dibClear, dc, filled, m_dibClear.GetWidth(), y);
}

void CPrettyProgressCtrl::onPaint() {
    CPaintDC paint(this);
    // The paint DC is still created for a hidden bar, so the update region is validated before
    // returning.
    if (!IsWindowVisible()) return;
    if (m_bLayoutPending) buildStrips();
    CRect client;
    GetClientRect(&client);
    Helpers::CMemDC dc(&paint, client, true);
    if (m_bSolidBackground) {
        dc.FillSolidRect(&client, m_crBackground);
    } else {
        m_BackgroundCopy.Draw(&dc, 0, 0);
    }
    // A position outside the range counts as its nearest end, and an empty or
    // inverted range as an empty bar.
    const int64_t range = int64_t{m_nUpper} - m_nLower;
    // For example, with range 10 to 60 and position 35: range 50, done 25, 50 percent, and 160 *
    // 25 / 50 = 80 filled columns. Position 11 gives (100 + 49) / 50 = 2 percent, because the
    // percentage rounds up.
    const int64_t done = range > 0 ? std::clamp<int64_t>(GetPos(), m_nLower, m_nUpper) - m_nLower : 0;
    const int64_t span = std::max<int64_t>(range, 1);
    if (m_bShowPercent) drawPercent(dc, client, static_cast<int>((done * 100 + span - 1) / span));
    drawStrips(dc, client, static_cast<int>(m_dibFull.GetWidth() * done / span));
}

BOOL CPrettyProgressCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_PAINT:
            onPaint();
            *result = 0;
            return TRUE;
        case WM_ERASEBKGND:
            *result = EraseRefreshAndSwallow();
            return TRUE;
        case WM_NCPAINT:
            *result = 0;
            return TRUE;
        case kPositionPosted:
            redrawIfShown();
            *result = 0;
            return TRUE;
        default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI
