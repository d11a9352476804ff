/*
 * Builds a popup pane holding a master window that paints numbered rows, with the two bitmap
 * scroll bars attached to the master and laid out as an owner lays them out. All four windows are
 * handed to the caller.
 */
#include "ScrollBars.h"

#include "GalleryWindows.h"
#include "platform_gui/gdi/Fonts.h"
#include "prettyui/PrettyScrollBarH.h"
#include "prettyui/PrettyScrollBarV.h"

namespace {

// A white master with numbered rows, scrolled half way both ways.
void drawRows(CDC& dc, const CRect& client) {
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    CFont* old = dc.SelectObject(platform::gui::pointFont(u"Tahoma", 80));
    dc.SetBkMode(TRANSPARENT);
    // One 18 px row per step while its top is inside the client: a 100 px high client gets rows at
    // 0 to 90, six rows, with the last cut off.
    for (int row = 0; row * 18 < client.Height(); ++row) {
        CRect line(6, row * 18, client.right, row * 18 + 18);
        CString text;
        // Numbered from 50, the scroll position set below.
        text.Format(u"Row %d of the master", 50 + row);
        dc.DrawText(text, &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SelectObject(old);
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> scrollBars() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto pane = std::make_unique<PaneWnd>();
    pane->CreateEx(0, nullptr, u"Scroll bars", WS_POPUP, CRect(40, 40, 280, 200), nullptr, 0);
    auto master = std::make_unique<PaintedWnd>(drawRows);
    master->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pane.get(), 1);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    info.nMax = 100;
    info.nPos = 50;
    // The same position 50, in a range up to 100, for both directions; FALSE skips the redraw.
    master->SetScrollInfo(SB_VERT, &info, FALSE);
    master->SetScrollInfo(SB_HORZ, &info, FALSE);
    auto vertical = std::make_unique<CPrettyScrollBarV>();
    vertical->Create(master.get(), false);
    auto horizontal = std::make_unique<CPrettyScrollBarH>();
    horizontal->Create(master.get());
    // As the owners lay out a master with both bars in (10, 10) - (230, 150).
    const CRect area(10, 10, 230, 150);
    const int width = vertical->GetWidth(), height = CPrettyScrollBarH::GetHeight();
    master->MoveWindow(area.left, area.top, area.Width() - width, area.Height() - height);
    // The vertical bar reaches width pixels into the horizontal bar's band, covering the corner.
    // With both at 16 px, the master is 204 x 124, the vertical bar is 16 x 140 at (214, 10) and
    // the horizontal bar is 204 x 16 at (10, 134).
    vertical->MoveWindow(area.right - width, area.top, width, area.Height() - height + width);
    horizontal->MoveWindow(area.left, area.bottom - height, area.Width() - width, height);
    pane->ShowWindow(SW_SHOWNA);
    // The bars read the master's scroll info once the pane is shown.
    vertical->UpdateFromMaster();
    horizontal->UpdateFromMaster();
    windows.push_back(std::move(pane));
    windows.push_back(std::move(master));
    windows.push_back(std::move(vertical));
    windows.push_back(std::move(horizontal));
    return windows;
}
