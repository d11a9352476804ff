/*
 * Paints the skinned check box off-screen. It draws the parent's background copy, then the box
 * face chosen by the enabled and hover state, then the tick when `checked` is set, then the
 * optional icon and the label. The first draw after the text changes resizes the window to fit the
 * bitmap, gaps, text and icon. The reflected BN_CLICKED flips `checked` and lets the click go on
 * to the owner. Hover and tooltips come from CPrettyButtonBase, whose subclassing runs before the
 * bitmaps load.
 */
#include "prettyui/PrettyCheckBox.h"

#include "platform_gui/resources/Resources.h"
#include "prettyui/BorrowedDC.h"
#include "prettyui/DisabledLook.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/MemDC.h"
#include "prettyui/TransparentBitmap.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

constexpr UINT IDB_CHECK_UNCHECKED = 4022;
constexpr UINT IDB_CHECK_HOVER = 4023;
constexpr UINT IDB_CHECK_MARK = 4024;
constexpr UINT IDB_CHECK_DISABLED = 4041;
constexpr COLORREF kKey = 0xFF00FF;
constexpr int kIconSize = 16;
// Space the text keeps from the box, and what an icon adds to it.
constexpr int kTextGap = 5;
constexpr int kIconGap = 26;
constexpr int kIconWidening = 42;

}  // namespace

CPrettyCheckBox::CPrettyCheckBox() {
    // A masked list of 16 x 16 images that holds at most the one icon SetIcon adds.
    BRIMVEL_ASSERT(m_IconsList.Create(kIconSize, kIconSize, ILC_COLOR24 | ILC_MASK, 1, 1));
}

void CPrettyCheckBox::PreSubclassWindow() {
    CPrettyButtonBase::PreSubclassWindow();
    BRIMVEL_ASSERT(m_BmpHover.LoadBitmap(IDB_CHECK_HOVER));
    BRIMVEL_ASSERT(m_BmpCheck.LoadBitmap(IDB_CHECK_MARK));
    BRIMVEL_ASSERT(m_BmpBack.LoadBitmap(IDB_CHECK_UNCHECKED));
    BRIMVEL_ASSERT(m_BmpDisabled.LoadBitmap(IDB_CHECK_DISABLED));
}

void CPrettyCheckBox::SetIcon(WORD iconId) {
    // Remove(-1) empties the list, so a new icon replaces the old one and id 0 leaves none.
    m_IconsList.Remove(-1);
    if (iconId == 0) return;
    if (m_IconsList.Add(::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(iconId))) == -1) return;
    m_IconsList.SetOverlayImage(0, 1);
    // SetIcon may run before the window exists; the first paint then shows the icon.
    if (m_hWnd) RedrawWindow();
}

void CPrettyCheckBox::SetWindowText(LPCWSTR text) {
    // Clearing m_bSized makes the next DrawItem refit the width to the new text.
    m_bSized = false;
    CPrettyButtonBase::SetWindowText(text);
}

void CPrettyCheckBox::fitWidth(CDC& dc, const CString& text, int bitmapWidth) {
    CRect window;
    GetWindowRect(&window);
    // For example, a 13-pixel box and 60 pixels of text with an icon give 13 + 10 + 60 + 42 = 125.
    // The height and position stay as they are.
    const int width = bitmapWidth + 2 * kTextGap + dc.GetTextExtent(text).cx + (hasIcon() ? kIconWidening : 0);
    SetWindowPos(nullptr, 0, 0, width, window.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_bSized = true;
}

void CPrettyCheckBox::DrawItem(LPDRAWITEMSTRUCT item) {
    BRIMVEL_ASSERT(item->CtlType == ODT_BUTTON);
    CString text;
    GetWindowText(text);
    Helpers::BorrowedDC itemDC(item->hDC);
    // The text colour is read from the item DC before drawing moves to the memory DC.
    const COLORREF textColour = itemDC.GetTextColor();
    const CRect rect(item->rcItem);
    Helpers::CMemDC dc(&itemDC, rect, true);
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    m_BackgroundCopy.Draw(&dc, 0, 0);
    const bool enabled = IsWindowEnabled();
    // The box's own text is its label: it greys with the box.
    dc.SetTextColor(TextColourFor(enabled, textColour));

    BITMAP box{};
    m_BmpBack.GetBitmap(&box);
    // The width is measured in the memory DC after the medium font is selected, so it matches the
    // text as drawn.
    if (!m_bSized) fitWidth(dc, text, box.bmWidth);

    // Disabled wins over hover; the hover face only shows on an enabled box.
    const CBitmap& face = !enabled ? m_BmpDisabled : (m_bHover ? m_BmpHover : m_BmpBack);
    // The box is centred vertically: in a 20-pixel rect, a 13-pixel bitmap goes at y 3.
    const int y = (rect.Height() - box.bmHeight) / 2;
    DrawTransparentBitmap(dc, face, 0, y, kKey);
    // The tick is drawn over the face with the same key colour, so the face shows around it.
    if (checked) DrawTransparentBitmap(dc, m_BmpCheck, 0, y, kKey);

    int textOffset = kTextGap;
    if (hasIcon()) {
        // The icon sits 6 pixels past the box, at the top of the rect.
        m_IconsList.DrawEx(&dc, 0, CPoint(rect.left + box.bmWidth + 6, 0), CSize(kIconSize, kIconSize), CLR_NONE,
                           CLR_NONE, ILD_TRANSPARENT);
        // With an icon, the text starts 5 + 26 = 31 pixels past the box instead of 5.
        textOffset += kIconGap;
    }
    dc.SetBkMode(TRANSPARENT);
    CRect textRect(rect);
    textRect.left += textOffset + box.bmWidth;
    dc.DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

BOOL CPrettyCheckBox::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_ERASEBKGND:
            *result = EraseRefreshAndSwallow();
            return TRUE;
        case WM_REFLECT_BASE + WM_COMMAND:
            // Whatever clicked the box (a click, the second press of a double
            // click, the space key), it turns over before the owner hears of
            // the click, so the owner's handler reads the new value.
            if (HIWORD(wParam) == BN_CLICKED) {
                checked = !checked;
                Invalidate(TRUE);
            }
            // Returning FALSE leaves the reflected click unhandled, so the owner still gets
            // BN_CLICKED.
            return FALSE;
        default: break;
    }
    return CPrettyButtonBase::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI
