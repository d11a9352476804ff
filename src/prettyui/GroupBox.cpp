/*
 * Paints the group box as an etched rectangle: two 3D rectangles with swapped colours, broken at
 * the top by the caption. The caption's width comes from the text in the small font, or from the
 * empty-caption size. OnWndMsg sends painting to drawFrame in client coordinates and erasing to a
 * copy of the parent's background. Colour messages get their default handling, then the caption
 * colour.
 */
#include "prettyui/GroupBox.h"

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

constexpr COLORREF kShadow = 0x808080;
constexpr COLORREF kHighlight = 0xFFFFFF;
constexpr DWORD kFrameType = 0x7;

}  // namespace

void CGroupBox::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    // With these styles its painting leaves out the areas of its children and of overlapping
    // siblings.
    ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | kFrameType);
}

void CGroupBox::Draw(CDC* dc, CWnd* parent) {
    if (!dc || !parent) return;
    CRect box;
    GetWindowRect(&box);
    ::MapWindowPoints(nullptr, parent->m_hWnd, reinterpret_cast<LPPOINT>(&box), 2);
    drawFrame(*dc, box);
}

void CGroupBox::drawFrame(CDC& dc, CRect box) const {
    CString text;
    GetWindowText(text);
    // The caption sits 10 pixels in from the left edge, 4 pixels wider than its content.
    CRect caption(box.left + 10, box.top, box.left + 10 + m_nEmptyCaptionWidth + 4, box.top + m_nEmptyCaptionHeight);
    if (!text.IsEmpty()) {
        Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectFont(CLangDictionary::Instance().GetSmallFont());
        const CSize size = dc.GetTextExtent(text);
        caption = CRect(box.left + 10, box.top, box.left + 10 + size.cx + 4, box.top + size.cy);
        const COLORREF oldColour = dc.SetTextColor(m_crText);
        const int oldMode = dc.SetBkMode(TRANSPARENT);
        dc.DrawText(text, &caption, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        dc.SetBkMode(oldMode);
        dc.SetTextColor(oldColour);
    }
    // The frame's top edge runs through the middle of the caption. Example: a caption 14 high
    // moves it down 7.
    box.top += caption.Height() / 2;
    // Keeps both frame rectangles off the caption.
    dc.ExcludeClipRect(&caption);
    dc.Draw3dRect(&box, kShadow, kHighlight);
    box.DeflateRect(1, 1);
    // The outer rectangle is shadow then highlight, the inner one reversed, which gives the etched
    // look.
    dc.Draw3dRect(&box, kHighlight, kShadow);
}

LRESULT CGroupBox::erase(HDC dc) {
    Controls::IBackground* background = GetParentBackground();
    // Returns 1 in every case, telling Windows the background is handled, so no default brush is
    // painted.
    if (!background) return 1;
    CDIB image;
    if (background->CopyBackground(&image, GetRectInParent())) {
        CDC target;
        // The DC is attached only for this draw and detached again, so the wrapper does not
        // release a DC it was given.
        target.Attach(dc);
        image.Draw(&target, 0, 0);
        target.Detach();
    }
    return 1;
}

BOOL CGroupBox::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_PAINT: {
            CPaintDC dc(this);
            CRect client;
            GetClientRect(&client);
            drawFrame(dc, client);
            *result = 0;
            return TRUE;
        }
        case WM_SIZE:
            *result = Default();
            // Frame and caption depend on the size, so the whole box is drawn again.
            RedrawWindow();
            return TRUE;
        case WM_ERASEBKGND:
            *result = erase(reinterpret_cast<HDC>(wParam));
            return TRUE;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            // The brush from the default handling stays the result; only the text colour is
            // changed afterwards.
            if (!CStatic::OnWndMsg(message, wParam, lParam, result)) *result = Default();
            ::SetTextColor(reinterpret_cast<HDC>(wParam), m_crText);
            return TRUE;
        default: break;
    }
    return CStatic::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI
