// The list's mouse work: hover, click toggling, drag checking and its
// auto-scroll.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/ui/Cursors.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/ListRowHelpers.h"
#include "prettyui/SkinListCommon.h"
#include "prettyui/SkinListCtrl.h"

namespace {

// Milliseconds between auto-scroll steps.
constexpr UINT kTimerPeriod = 250;
// Pixels the pointer must move along x or y from the press before a press on a check box becomes a
// drag.
constexpr int kDragDistance = 5;
// State image indices for the two check states.
constexpr UINT kUnchecked = 1;
constexpr UINT kChecked = 2;

// The frame drawn last, over-drawn before the next one: one for all lists.
CRect g_lastFrame;
// False until the first frame is drawn, so there is nothing to erase before that.
bool g_framed = false;

}  // namespace

UINT CSkinListCtrl::StateImage(int row) const {
    return PrettyUI::Helpers::CheckStateImage(*this, row);
}

// The y coordinate is not used. A hit runs from the row's left edge to the check area's width plus
// 4, both ends included: left 0 and width 16 give x 0 to 20.
bool CSkinListCtrl::HitTestCheckBox(int row, int x, int) {
    CRect bounds;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return false;
    return x >= bounds.left && x <= bounds.left + m_nCheckAreaWidth + 4;
}

CRect CSkinListCtrl::CheckBitmapRect(const CRect& bounds) const {
    return PrettyUI::Helpers::CheckBoxRect(m_Unchecked, bounds);
}

void CSkinListCtrl::InvalidateRow(int row) {
    CRect bounds;
    if (row >= 0 && GetItemRect(row, &bounds, LVIR_BOUNDS)) InvalidateRect(&bounds);
}

void CSkinListCtrl::ToggleCheck(int row) {
    PrettyUI::Helpers::ToggleCheckState(*this, row);
}

// Example: top row 10, 8 rows per page and 100 rows give 17. With only 12 rows the result is 11,
// and an empty list gives -1.
int CSkinListCtrl::LastFullyVisibleRow() const {
    return std::min(GetTopIndex() + GetCountPerPage(), GetItemCount()) - 1;
}

void CSkinListCtrl::OnMouseMove(CPoint point) {
    if (!m_bLeaveTracked) TrackMouseLeave();
    const int row = HitTest(point);
    if (row != m_nHoverRow) {
        InvalidateRow(m_nHoverRow);
        InvalidateRow(row);
        m_nHoverRow = row;
    }
    // Once the press has moved more than 5 pixels the drag starts; from then on every move extends
    // it.
    if (m_bArmed && !m_bDragging) {
        if (std::abs(point.x - m_nPressX) > kDragDistance || std::abs(point.y - m_nPressY) > kDragDistance)
            StartDrag(point);
    } else if (m_bDragging) {
        ContinueDrag(point);
    }
}

// Leaving ends any drag without applying it. The run is forgotten, the capture goes and the whole
// list repaints, which removes the frame.
void CSkinListCtrl::OnMouseLeave() {
    InvalidateRow(m_nHoverRow);
    m_nHoverRow = -1;
    m_bLeaveTracked = false;
    m_bArmed = false;
    m_bDragging = false;
    m_nCrossCursor = 0;
    m_nAutoScroll = 0;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_nAnchorRow = m_nEndRow = -1;
    Invalidate();
}

// Every press restarts the click timer and forgets a row the timer toggled earlier. Only a press
// on a row's check box returns true and arms a drag. The pressed row's state picks the drag's
// target, so any state but unchecked makes the run uncheck.
bool CSkinListCtrl::OnLButtonDown(CPoint point) {
    const int row = HitTest(point);
    m_nTimerToggledRow = -1;
    m_bLeftDown = true;
    m_nClickRow = row;
    SetTimer(kClickTimer, PrettyUI::Helpers::ClickWait());
    if (row < 0 || !HitTestCheckBox(row, point.x, point.y)) return false;
    m_bArmed = true;
    m_nPressX = point.x;
    m_nPressY = point.y;
    m_nPressedRow = row;
    m_bTargetUncheck = StateImage(row) != kUnchecked;
    return true;
}

void CSkinListCtrl::OnLButtonUp(CPoint point) {
    m_bLeftDown = false;
    Default();
    // Only an armed press toggles here: the click timer toggles the others.
    if (m_bArmed && !m_bDragging && HitTest(point) == m_nPressedRow) {
        Default();
        CRect bounds;
        // The toggle happens only when the release lies inside the check bitmap, not merely in the
        // wider hit area.
        if (GetItemRect(m_nPressedRow, &bounds, LVIR_BOUNDS) && CheckBitmapRect(bounds).PtInRect(point))
            ToggleCheck(m_nPressedRow);
    }
    // EndDrag runs on every release and applies a drag's run if there is one.
    EndDrag();
}

// Any timer but the click timer is taken as the auto-scroll one.
void CSkinListCtrl::OnTimer(UINT_PTR id) {
    if (id == kClickTimer) {
        OnClickTimer();
    } else {
        OnAutoScrollTimer();
    }
}

// Stops a pending click and undoes the toggle the timer made, if that row still exists. The
// exchange leaves -1, so a second call undoes nothing.
void CSkinListCtrl::CancelClick() {
    KillTimer(kClickTimer);
    m_bLeftDown = false;
    const int toggled = std::exchange(m_nTimerToggledRow, -1);
    if (toggled >= 0 && toggled < GetItemCount()) ToggleCheck(toggled);
}

// The list view takes the release of a press on a row's text itself, so the
// timer finds the button up and does the click's work.
void CSkinListCtrl::OnClickTimer() {
    PrettyUI::Helpers::RunClickTimer(*this, kClickTimer, m_bLeftDown, m_nClickRow, [this](int row) {
        // The row is remembered so that CancelClick can undo this toggle.
        ToggleCheck(row);
        m_nTimerToggledRow = row;
    });
}

void CSkinListCtrl::StartDrag(CPoint point) {
    SetCapture();
    m_bDragging = true;
    m_nCrossCursor = 1;
    // Under the capture no WM_SETCURSOR comes, so the cross is set here.
    ::SetCursor(LoadCursor(nullptr, IDC_CROSS));
    // The run starts at the pressed row, whose state chose the target, even
    // when the first move beyond the threshold is already on another row.
    const int row = HitTest(point);
    m_nAnchorRow = m_nPressedRow;
    // Off the rows, the end stays on the pressed row, and EndDrag does not apply a run of one row.
    m_nEndRow = row >= 0 ? row : m_nPressedRow;
    DrawDragFrame();
}

// Below the client area, the run ends at the last fully visible row and scrolls down (-1); above
// it, the run ends at the top row and scrolls up (1). Inside, resting on the top row scrolls up
// unless it is row 0, and resting on the last fully visible row scrolls down unless it is the
// list's last. Example: with top 10 and 17 the last visible of 100 rows, resting on row 17 scrolls
// down.
void CSkinListCtrl::ContinueDrag(CPoint point) {
    CRect client;
    GetClientRect(&client);
    const int top = GetTopIndex();
    const int last = LastFullyVisibleRow();
    if (point.y >= client.bottom) {
        m_nAutoScroll = -1;
        m_nEndRow = last;
    } else if (point.y < client.top) {
        m_nAutoScroll = 1;
        m_nEndRow = top;
    } else {
        const int row = HitTest(point);
        // Between rows, the end stays where it was.
        if (row >= 0) m_nEndRow = row;
        m_nAutoScroll = row == top && row != 0 ? 1 : row == last && row != GetItemCount() - 1 ? -1 : 0;
    }
    DrawDragFrame();
    // The running flag keeps a live timer chain from being started twice.
    if (m_nAutoScroll != 0 && !m_bAutoScrollRunning) {
        SetTimer(kAutoScrollTimer, kTimerPeriod);
        m_bAutoScrollRunning = true;
    }
}

void CSkinListCtrl::OnAutoScrollTimer() {
    // The timer fires once per arming and is re-armed at the end, so a direction of 0 ends the
    // chain by clearing the flag.
    KillTimer(kAutoScrollTimer);
    if (m_nAutoScroll == 0) {
        m_bAutoScrollRunning = false;
        return;
    }
    const bool down = m_nAutoScroll < 0;
    // A line is scrolled only while there is room in that direction; the frame is redrawn either
    // way.
    if (down ? LastFullyVisibleRow() < GetItemCount() - 1 : GetTopIndex() > 0) {
        SendMessage(WM_VSCROLL, down ? SB_LINEDOWN : SB_LINEUP);
        m_VScroll.UpdateFromMaster();
    }
    DrawDragFrame();
    SetTimer(kAutoScrollTimer, kTimerPeriod);
}

// The run is applied before the capture goes, so the leave the release may
// bring finds nothing left to forget.
void CSkinListCtrl::EndDrag() {
    const bool wasDragging = m_bDragging;
    m_bArmed = false;
    m_bDragging = false;
    m_nCrossCursor = 0;
    m_nAutoScroll = 0;
    // Anchor and end on one row apply nothing. Example: anchor 7, end 3 and an uncheck target give
    // rows 3 to 7 state image 1.
    if (m_nAnchorRow >= 0 && m_nEndRow >= 0 && m_nAnchorRow != m_nEndRow) {
        const UINT image = m_bTargetUncheck ? kUnchecked : kChecked;
        for (int row = std::min(m_nAnchorRow, m_nEndRow); row <= std::max(m_nAnchorRow, m_nEndRow); ++row)
            SetItemState(row, INDEXTOSTATEIMAGEMASK(image), LVIS_STATEIMAGEMASK);
        Invalidate();
    }
    m_nAnchorRow = m_nEndRow = -1;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    // The arrow is put back only when the cross was set.
    if (wasDragging) ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void CSkinListCtrl::DrawDragFrame() {
    if (m_nAnchorRow < 0 || m_nEndRow < 0) return;
    // The run is clipped to the visible rows; a run wholly out of view leaves the frame empty.
    const int from = std::max(GetTopIndex(), std::min(m_nAnchorRow, m_nEndRow));
    const int to = std::min(std::max(m_nAnchorRow, m_nEndRow), LastFullyVisibleRow());
    CRect frame;
    for (int row = from; row <= to; ++row) {
        CRect bounds;
        if (GetItemRect(row, &bounds, LVIR_BOUNDS)) frame.UnionRect(frame, bounds);
    }
    CClientDC dc(this);
    // The last frame drawn, by any list, is over-drawn with the erase brush before the new one is
    // framed.
    if (g_framed) dc.FrameRect(&g_lastFrame, &m_EraseBrush);
    dc.FrameRect(&frame, &m_FrameBrush);
    g_lastFrame = frame;
    g_framed = true;
}
