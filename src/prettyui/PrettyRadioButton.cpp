/*
 * Paints the skinned radio button off-screen over the parent's background copy: the hover or
 * normal face, the mark when the stored state is nonzero, and the label. Hover comes from
 * CPrettyButtonBase. The state changes only through SetCheck, since no click handling is done
 * here.
 */
#include "prettyui/PrettyRadioButton.h"

#include "prettyui/BorrowedDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/MemDC.h"
#include "prettyui/TransparentBitmap.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

constexpr COLORREF kKey = 0xFF00FF;
constexpr int kBitmapAt = 2;
constexpr int kTextIndent = 22;

}  // namespace

void CPrettyRadioButton::PreSubclassWindow() {
    CPrettyButtonBase::PreSubclassWindow();
    BRIMVEL_ASSERT(m_BmpHover.LoadBitmap(m_idHover));
    BRIMVEL_ASSERT(m_BmpCheck.LoadBitmap(m_idCheck));
    BRIMVEL_ASSERT(m_BmpBack.LoadBitmap(m_idBack));
    // The font is set without a redraw; DrawItem reads it back with GetFont.
    SetFont(CLangDictionary::Instance().GetMediumFont(), FALSE);
}

void CPrettyRadioButton::SetCheck(int checked) {
    m_nChecked = checked;
    Invalidate(FALSE);
}

void CPrettyRadioButton::DrawItem(LPDRAWITEMSTRUCT item) {
    BRIMVEL_ASSERT(item->CtlType == ODT_BUTTON);
    Helpers::BorrowedDC itemDC(item->hDC);
    const CRect rect(item->rcItem);
    Helpers::CMemDC dc(&itemDC, rect, true);
    m_BackgroundCopy.Draw(&dc, 0, 0);
    DrawTransparentBitmap(dc, m_bHover ? m_BmpHover : m_BmpBack, kBitmapAt, kBitmapAt, kKey);
    // Any nonzero state draws the mark, not only 1.
    if (m_nChecked) DrawTransparentBitmap(dc, m_BmpCheck, kBitmapAt, kBitmapAt, kKey);

    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(itemDC.GetTextColor());
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(GetFont());
    CString text;
    GetWindowText(text);
    CRect textRect(rect);
    // The label starts at a fixed 22 pixels, whatever width the bitmaps have.
    textRect.left += kTextIndent;
    dc.DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

BOOL CPrettyRadioButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_ERASEBKGND) return CPrettyButtonBase::OnWndMsg(message, wParam, lParam, result);
    *result = EraseRefreshAndSwallow();
    return TRUE;
}

}  // namespace PrettyUI
