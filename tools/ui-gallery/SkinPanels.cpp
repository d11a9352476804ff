/*
 * Shows a dark popup with the skin's panel and dialog background painted side by side, plus a
 * wizard page selector over the right-hand area with three pages.
 */
#include "SkinPanels.h"

#include "GalleryWindows.h"
#include "prettyui/GradientBackground.h"
#include "prettyui/Pager.h"

namespace {

using PrettyUI::Helpers::IGradientBackground;

void drawPanels(CDC& dc, const CRect& client) {
    dc.FillSolidRect(&client, RGB(0x40, 0x40, 0x40));
    IGradientBackground::DrawPanel(&dc, 10, 10, 190, 280);
    IGradientBackground::DrawDialogBackground(&dc, 200, 10, 320, 280);
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> skinPanels() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto popup = std::make_unique<PaintedWnd>(drawPanels);
    popup->CreateEx(0, nullptr, u"Skin panels", WS_POPUP, CRect(40, 40, 520, 340), nullptr, 0);
    auto pager = std::make_unique<PrettyUI::Controls::CPager>(0);
    pager->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(333, 20, 468, 263), popup.get(), 1);
    // Each page gets a pair of image ids and a fresh 125×80 rectangular region, made new on every
    // pass before it is handed to AddPage.
    for (const std::vector<UINT>& images : {std::vector<UINT>{4386, 4387}, {4388, 4391}, {4389, 4390}}) {
        CRgn region;
        region.CreateRectRgn(0, 0, 125, 80);
        pager->AddPage(u"Step", images, region);
    }
    // Index 1 is the second of the three pages.
    pager->SetCurPage(1);
    popup->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(popup));
    windows.push_back(std::move(pager));
    return windows;
}
