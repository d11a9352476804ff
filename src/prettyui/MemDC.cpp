/*
 * Ties a memory DC to a target for one drawing scope. The constructor selects a compatible bitmap
 * into it, and the destructor can blit it back before restoring the objects it replaced.
 */
#include "prettyui/MemDC.h"

namespace PrettyUI::Helpers {

CMemDC::CMemDC(CDC* target, const CRect& rect, bool copyBack)
    : m_pTarget(target), m_rect(rect), m_bCopyBack(copyBack) {
    if (!target || !CreateCompatibleDC(target)) return;
    m_hOldFont = ::GetCurrentObject(m_hDC, OBJ_FONT);
    if (m_bitmap.CreateCompatibleBitmap(target, rect.Width(), rect.Height()))
        m_hOldBitmap = ::SelectObject(m_hDC, m_bitmap);
}

CMemDC::~CMemDC() {
    if (!m_hDC) return;
    if (m_bCopyBack)
        m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                          SRCCOPY);
    if (m_hOldBitmap) ::SelectObject(m_hDC, m_hOldBitmap);
    if (m_hOldFont) ::SelectObject(m_hDC, m_hOldFont);
}

}  // namespace PrettyUI::Helpers
