/*
 * Keeps the wizard's picture buttons as heap entries laid out one after another, with their images
 * loaded into one shared DIB set. SetCurPage flips the selected flags and redraws the old and new
 * entries straight to a client DC. The message handler paints all entries and selects on click. It
 * sets the hand cursor from a hit test done on WM_NCHITTEST, before WM_SETCURSOR arrives.
 */
#include "prettyui/Pager.h"

#include <stdexcept>

#include "platform_gui/ui/Cursors.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/ToolkitHost.h"
#include "prettyui/ToolkitMessages.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"

namespace PrettyUI::Controls {

namespace {

using Helpers::CGdiObjectSelector;

constexpr COLORREF kSelectedCaption = 0xAFA59D;
constexpr COLORREF kCaption = 0x7D7D7D;

// Without settings (or without a current user) the captions take the usual
// size: a missing language must not keep the wizard from opening.
bool germanCaptions() {
    try {
        // A std::exception or CEasyException from the lookup falls through to false.
        return settings::get<CString>(settings::keys::CurrentLanguage, settings::kCurrentUserProfile) == u"Deutsch";
    } catch (const std::exception&) {
    } catch (const CEasyException&) {
    }
    return false;
}

}  // namespace

CPager::CPager(int orientation) : m_nOrientation(orientation) {
    // Negative heights ask for the character height in logical units rather than the cell height.
    m_fontCaption.CreateFont(germanCaptions() ? -19 : -21, 0, 0, 0, FW_LIGHT, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_STRING_PRECIS, CLIP_CHARACTER_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, u"Arial");
}

bool CPager::PageEntry::HitTest(CPoint point) const {
    // A region, when set, wins over the rectangle, so a click outside its shape misses even inside
    // the picture.
    if (m_rgnSelection.m_hObject) return m_rgnSelection.PtInRegion(point);
    return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
}

bool CPager::AddPage(const CString& caption, const std::vector<UINT>& imageIds, HRGN region) {
    if (imageIds.empty() || !m_images.LoadDIB(static_cast<int>(imageIds.front()), CDIB::SIT_PNG)) return false;
    const CDIB* first = m_images.Get(static_cast<int>(imageIds.front()));
    auto page = std::make_unique<PageEntry>();
    for (const auto& before : m_pages) {
        // Each new entry starts past the sum of the earlier widths (row) or heights (column). For
        // example, earlier images 120 and 90 high put the third entry at y = 210.
        if (m_nOrientation == 1) {
            page->x += before->width;
        } else {
            page->y += before->height;
        }
    }
    page->width = first->GetWidth();
    page->height = first->GetHeight();
    page->imageIds = imageIds;
    page->caption = caption;
    if (::GetObjectType(region) == OBJ_REGION) {
        if (!CheckAssertion(page->m_rgnSelection.CreateRectRgn(0, 0, 0, 0),
                            "Assertion condition (m_rgnSelection.CreateRectRgn( 0, 0, 0, 0 )) failed in the file \"" __FILE__
                            "\" at line ",
                            __LINE__))
            ExitProcess(static_cast<UINT>(-1));
        ::CombineRgn(page->m_rgnSelection, region, nullptr, RGN_COPY);
        // The region arrives in the entry's own coordinates; the offset moves it to the control's
        // client coordinates that HitTest receives.
        page->m_rgnSelection.OffsetRgn(page->x, page->y);
    }
    // Failures here are ignored, because drawPage skips an entry whose wanted image the set does
    // not return.
    for (size_t i = 1; i < imageIds.size(); ++i) m_images.LoadDIB(static_cast<int>(imageIds[i]), CDIB::SIT_PNG);
    m_pages.push_back(std::move(page));
    return true;
}

int CPager::selectedPage() const {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->selected) return static_cast<int>(i);
    }
    return -1;
}

int CPager::SetCurPage(int index) {
    const int previous = selectedPage();
    // The range check lets -1 through to clear the selection; an index past the last entry returns
    // at once.
    if (index == previous || index < -1 || index >= static_cast<int>(m_pages.size())) return previous;
    CClientDC dc(this);
    CGdiObjectSelector selector(&dc);
    selector.SelectFont(&m_fontCaption);
    if (previous != -1) {
        m_pages[previous]->selected = false;
        // The old entry is redrawn first, so its unselected picture is on screen before the parent
        // hears of the new one.
        drawPage(dc, *m_pages[previous]);
    }
    if (index != -1) {
        m_pages[index]->selected = true;
        drawPage(dc, *m_pages[index]);
        ::SendMessageW(::GetParent(m_hWnd), WM_WIZARD_PAGER, static_cast<WPARAM>(index), 0);
    }
    return previous;
}

void CPager::drawPage(CDC& dc, const PageEntry& page) const {
    // Index 0 of imageIds is the normal picture and index 1 the selected one, so an entry with one
    // id draws nothing while selected.
    const size_t wanted = page.selected ? 1 : 0;
    CDIB* image = wanted < page.imageIds.size() ? m_images.Get(static_cast<int>(page.imageIds[wanted])) : nullptr;
    if (!image) return;
    image->Draw(&dc, page.x, page.y);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(page.selected ? kSelectedCaption : kCaption);
    dc.TextOut(page.x + 14, page.y + 52, page.caption);
}

bool CPager::anyPageHit(CPoint point) const {
    for (const auto& page : m_pages) {
        if (page->HitTest(point)) return true;
    }
    return false;
}

void CPager::onPaint() {
    CPaintDC dc(this);
    CGdiObjectSelector selector(&dc);
    selector.SelectFont(&m_fontCaption);
    for (const auto& page : m_pages) drawPage(dc, *page);
}

void CPager::onLButtonDown(CPoint point) {
    // By index: the parent's answer to a notification may add entries.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->HitTest(point)) SetCurPage(static_cast<int>(i));
    }
}

BOOL CPager::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        // Reporting the erase as done leaves the background unerased; onPaint draws only the
        // entries over it.
        case WM_ERASEBKGND:
            *result = 1;
            return TRUE;
        case WM_PAINT:
            onPaint();
            *result = 0;
            return TRUE;
        case WM_LBUTTONDOWN:
            onLButtonDown(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            break;
        case WM_NCHITTEST: {
            CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            ScreenToClient(&point);
            // The hit result is kept for the WM_SETCURSOR that follows, and the message itself
            // still goes on to the default handling.
            m_bHand = anyPageHit(point);
            break;
        }
        case WM_SETCURSOR:
            if (!m_bHand) break;
            ::SetCursor(applicationHandCursor());
            *result = 1;
            return TRUE;
        default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI::Controls
