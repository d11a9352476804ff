/*
 * Keeps one progress-bar child window per row in a map keyed by row. ShowProgress creates the bar
 * over the row's third-column cell, SetProgress moves it, and RemoveProgressEntry erases the
 * entry, whose destructor destroys the window. LayoutProgress runs after a show, a redraw, a
 * resize, a wheel or a key. It hides the bars of rows off the page, and those still at 0 after
 * HideUnstartedProgress, and moves and recolours the rest onto their cells.
 */
#include "prettyui/ProgressListCtrl.h"

#include <new>

#include "shared/Assertion.h"

namespace PrettyUI {

CProgressListCtrl::CProgressEntry::~CProgressEntry() {
    // The window may never have been created, so it is checked before it is destroyed.
    if (::IsWindow(m_Bar)) m_Bar.DestroyWindow();
}

CProgressListCtrl::~CProgressListCtrl() {
    m_Entries.clear();
}

void CProgressListCtrl::ShowProgress(int row) {
    if (row < 0 || row >= GetItemCount()) return;
    // A second bar would stay on screen, since only the entry's bar follows
    // the row and is ever destroyed.
    if (HasProgressEntry(row)) return;
    // With nothrow, a failed allocation reaches the assertion and ends the process instead of
    // throwing.
    std::unique_ptr<CProgressEntry> entry(new (std::nothrow) CProgressEntry(row, kProgressColumn));
    BRIMVEL_ASSERT(entry);
    CRect cell;
    GetSubItemRect(row, kProgressColumn, LVIR_BOUNDS, cell);
    cell.top += kBarInset;
    // Every bar uses control id 1.
    entry->m_Bar.Create(nullptr, u"OnListProgressBar", WS_CHILD | WS_VISIBLE, cell, this, 1);
    entry->m_Bar.SetRange(0, 100);
    entry->m_Bar.SetPos(0);
    m_Entries[row] = std::move(entry);
    // A new bar clears the flag, so bars still at 0 show again at the next layout.
    m_bUnstartedHidden = false;
    // Run at once, so a bar on a row off the page is hidden straight away.
    LayoutProgress();
}

bool CProgressListCtrl::HasProgressEntry(int row) const {
    return m_Entries.contains(row);
}

void CProgressListCtrl::SetProgress(int row, int percent) {
    const auto i = m_Entries.find(row);
    BRIMVEL_ASSERT(i != m_Entries.end());
    i->second->m_Bar.SetPos(percent);
}

void CProgressListCtrl::RemoveProgressEntry(int row) {
    const auto i = m_Entries.find(row);
    BRIMVEL_ASSERT(i != m_Entries.end());
    m_Entries.erase(i);
}

void CProgressListCtrl::HideUnstartedProgress() {
    for (auto& [row, entry] : m_Entries) {
        if (entry->m_Bar.GetPos() <= 0) entry->m_Bar.ShowWindow(SW_HIDE);
    }
    m_bUnstartedHidden = true;
}

void CProgressListCtrl::RedrawList() {
    LayoutProgress();
    CSkinListCtrl::RedrawList();
}

void CProgressListCtrl::LayoutProgress() {
    const int first = GetTopIndex();
    // With top row 10 and 8 rows per page, rows 10 to 17 are shown.
    const int last = first + GetCountPerPage() - 1;
    for (auto& [row, entry] : m_Entries) {
        CPrettyProgressCtrl& bar = entry->m_Bar;
        const bool unstartedHidden = m_bUnstartedHidden && bar.GetPos() <= 0;
        if (row < first || row > last || unstartedHidden) {
            bar.ShowWindow(SW_HIDE);
            continue;
        }
        // Showing is requested only for a hidden bar.
        if (!(bar.GetStyle() & WS_VISIBLE)) bar.ShowWindow(SW_SHOW);
        CRect cell;
        GetSubItemRect(row, entry->m_nColumn, LVIR_BOUNDS, cell);
        // The bar takes the row's colour at its top edge, so its background matches the row behind
        // it.
        bar.SetBackgroundColor(GetRowColor(row, cell.top + kBarInset));
        // The bar's height is reduced by the inset, so its bottom meets the cell's bottom.
        bar.MoveWindow(cell.left, cell.top + kBarInset, cell.Width(), cell.Height() - kBarInset, TRUE);
    }
}

BOOL CProgressListCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_SIZE:
        // The list view's own wheel and key scrolling moves the rows without
        // a redraw request.
        case WM_MOUSEWHEEL:
        case WM_KEYDOWN:
            // The list view's default handling runs when the base does not handle the message; the
            // layout then follows the new scroll position.
            if (!CSkinListCtrl::OnWndMsg(message, wParam, lParam, result)) *result = Default();
            LayoutProgress();
            return TRUE;
        case WM_ERASEBKGND:
            *result = 0;
            return TRUE;
        default:
            return CSkinListCtrl::OnWndMsg(message, wParam, lParam, result);
    }
}

}  // namespace PrettyUI
