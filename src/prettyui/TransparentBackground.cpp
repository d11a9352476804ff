/*
 * UpdateBackground pulls the area under the control from the parent's IBackground into
 * m_BackgroundCopy. The draw and copy calls then serve from that copy.
 */
#include "prettyui/TransparentBackground.h"

namespace PrettyUI::Controls {

bool CTransparentBackground::DrawBackground(CDC* dc) {
    return UpdateBackground() && m_BackgroundCopy.Draw(dc, 0, 0);
}

bool CTransparentBackground::CopyBackground(CDIB* target, const CRect& rect) {
    // A copy with zero width and height counts as empty.
    const bool hasCopy = m_BackgroundCopy.GetWidth() != 0 || m_BackgroundCopy.GetHeight() != 0;
    return (hasCopy || UpdateBackground()) && m_BackgroundCopy.Copy(target, rect);
}

bool CTransparentBackground::UpdateBackground() {
    IBackground* parent = GetParentBackground();
    return parent && parent->CopyBackground(&m_BackgroundCopy, GetRectInParent());
}

}  // namespace PrettyUI::Controls
