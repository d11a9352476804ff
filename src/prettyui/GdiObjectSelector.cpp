/*
 * Each select records the object the DC held before, in the slot of its kind, but only while that
 * slot is empty. After several selects of one kind, Restore therefore puts back what the DC had at
 * first. Restore empties every slot, so a second call, or the destructor after it, selects
 * nothing.
 */
#include "prettyui/GdiObjectSelector.h"

namespace PrettyUI::Helpers {

HGDIOBJ CGdiObjectSelector::select(HGDIOBJ object, HGDIOBJ& remembered) {
    if (!m_pDC || !object) return nullptr;
    const HGDIOBJ previous = ::SelectObject(m_pDC->m_hDC, object);
    // Later selects of the same kind keep the first remembered object.
    if (!remembered) remembered = previous;
    return previous;
}

void CGdiObjectSelector::SelectBitmap(CBitmap* bitmap) {
    selectWrapped(bitmap, m_hOldBitmap);
}

void CGdiObjectSelector::SelectBitmap(HBITMAP bitmap) {
    select(bitmap, m_hOldBitmap);
}

CFont* CGdiObjectSelector::SelectFont(CFont* font) {
    return selectWrapped(font, m_hOldFont);
}

HFONT CGdiObjectSelector::SelectFont(HFONT font) {
    return static_cast<HFONT>(select(font, m_hOldFont));
}

void CGdiObjectSelector::SelectBrush(HBRUSH brush) {
    select(brush, m_hOldBrush);
}

CPen* CGdiObjectSelector::SelectPen(CPen* pen) {
    return selectWrapped(pen, m_hOldPen);
}

void CGdiObjectSelector::SelectPen(HPEN pen) {
    select(pen, m_hOldPen);
}

void CGdiObjectSelector::Restore() {
    for (HGDIOBJ* remembered : {&m_hOldBitmap, &m_hOldFont, &m_hOldBrush, &m_hOldPen}) {
        // The slots are cleared even when there is no DC.
        if (*remembered && m_pDC) ::SelectObject(m_pDC->m_hDC, *remembered);
        *remembered = nullptr;
    }
}

}  // namespace PrettyUI::Helpers
